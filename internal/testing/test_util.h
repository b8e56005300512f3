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
