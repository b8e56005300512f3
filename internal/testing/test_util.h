// Helpers shared by the unit tests: temporary folders, scoped environment
// variables and EXPECT_ERROR, which checks the exact text of a thrown error.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "internal/errors/error.h"

namespace pomly::testing {

// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes out of scope.
class ScopedTempDir {
 public:
  ScopedTempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "pomly-test-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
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
    if (value) {
      setenv(name_.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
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
