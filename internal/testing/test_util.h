// Helpers shared by the unit tests: temporary folders, scoped environment
// variables and EXPECT_ERROR, which checks the exact text of a thrown error.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

#include "internal/errors/error.h"
#ifdef _WIN32
#include "internal/platform/win32.h"
#endif

namespace pomly::testing {

// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes out of scope.
class ScopedTempDir {
 public:
  ScopedTempDir() {
#ifdef _WIN32
    // No mkdtemp: try fresh random names until one is created.
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      auto candidate = std::filesystem::temp_directory_path() /
                       ("pomly-test-" + std::to_string(random()) + std::to_string(random()));
      std::error_code ec;
      if (std::filesystem::create_directory(candidate, ec)) path_ = candidate;
    }
    if (path_.empty()) throw std::runtime_error("could not create a temporary folder");
#else
    std::string tmpl = (std::filesystem::temp_directory_path() / "pomly-test-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
#endif
  }
  ~ScopedTempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] std::filesystem::path operator/(const std::string& name) const {
    return path_ / name;
  }

 private:
  std::filesystem::path path_;
};

// Sets (or, with nullopt, removes) an environment variable and restores the
// old state when the object goes out of scope.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    set(value);
  }
  ~ScopedEnv() { set(old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void set(const std::optional<std::string>& value) {
#ifdef _WIN32
    // The C runtime's copy and the system's (which the program reads) both
    // change; an empty value removes the variable there.
    _putenv_s(name_.c_str(), value ? value->c_str() : "");
#else
    if (value) {
      setenv(name_.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
#endif
  }

  std::string name_;
  std::optional<std::string> old_;
};

// The system's text for a failure, as the program's errors quote it: the C
// library's (posix) on Linux, the Win32 message for win32_code on Windows.
[[nodiscard]] inline std::string SystemText([[maybe_unused]] const char* posix,
                                            [[maybe_unused]] unsigned long win32_code) {
#ifdef _WIN32
  return platform::win32::ErrorText(win32_code);
#else
  return posix;
#endif
}
// Win32 error codes for SystemText.
inline constexpr unsigned long kWin32FileNotFound = 2;
inline constexpr unsigned long kWin32AccessDenied = 5;

// path with the system's own separator, as the program joins its paths:
// "a/b/c" stays so on Linux and becomes "a\\b\\c" on Windows.
[[nodiscard]] inline std::string NativePath(const std::string& path) {
  return std::filesystem::path(path).make_preferred().string();
}

// The permission bits that a file (or, with folder, a folder) made with the
// POSIX bits posix shows on this system, for expectations that hold on both.
// Windows keeps no such bits: its C runtime shows read and write for all
// three classes on a writable file and read alone on a read-only one, and
// execute on every folder.
[[nodiscard]] inline std::filesystem::perms ShownPerms(std::filesystem::perms posix,
                                                       bool folder = false) {
#ifdef _WIN32
  using std::filesystem::perms;
  const perms read = perms::owner_read | perms::group_read | perms::others_read;
  const perms write = perms::owner_write | perms::group_write | perms::others_write;
  const perms exec = perms::owner_exec | perms::group_exec | perms::others_exec;
  perms shown = read | (folder ? exec : perms::none);
  if ((posix & perms::owner_write) != perms::none) shown |= write;
  return shown;
#else
  (void)folder;
  return posix;
#endif
}

}  // namespace pomly::testing

// Expects expr to throw a pomly::Error whose text is exactly text.
#define EXPECT_ERROR(expr, text)                                        \
  do {                                                                  \
    try {                                                               \
      (void)(expr);                                                     \
      ADD_FAILURE() << "expected error \"" << (text) << "\", got none"; \
    } catch (const ::pomly::Error& pomly_error_) {                      \
      EXPECT_EQ(std::string(pomly_error_.what()), std::string(text));   \
    }                                                                   \
  } while (0)
