/*
 * Loads the system's C library under its real name to check the fallback between names, the symbol
 * lookup and the error texts. The failing cases use made-up names and compare whole messages, so
 * the expected loader text is chosen per system.
 */
#include "internal/platform/shared_library.h"

#include <gtest/gtest.h>

#include <cstring>

#include "internal/errors/error.h"
#ifdef _WIN32
#include "internal/platform/win32.h"
#endif

namespace pomly::platform {
namespace {

// A library every system has, and the loader's text for a missing one.
#ifdef _WIN32
constexpr const char* kCLibrary = "msvcrt.dll";
const std::string kNoSuchLibrary = win32::ErrorText(126);  // ERROR_MOD_NOT_FOUND
#else
constexpr const char* kCLibrary = "libc.so.6";
// The loader puts the file name before this text; SharedLibrary strips it, so it isn't expected
// here.
const std::string kNoSuchLibrary = "cannot open shared object file: No such file or directory";
#endif

TEST(SharedLibraryTest, LoadsTheFirstNameThatLoadsAndFindsItsFunctions) {
  const SharedLibrary libc({"libnosuch-pomly.so.9", kCLibrary});
  // Calling the result shows that the address is really strlen, not merely non-null.
  const auto length = POMLY_LIBRARY_FUNCTION(libc, strlen);
  EXPECT_EQ(length("pomodoro"), 8u);
}

TEST(SharedLibraryTest, MissingLibrariesAndSymbolsAreErrorsNamingThem) {
  try {
    const SharedLibrary missing({"libnosuch-pomly.so.9", "libnosuch-pomly.so.8"});
    FAIL() << "loaded a library that doesn't exist";
  } catch (const Error& e) {
    EXPECT_EQ(e.code(), Code::kNotFound);
    // Both names fail, but the message gives only the first, with the reason for that one.
    EXPECT_EQ(e.what(), "unable to load libnosuch-pomly.so.9: " + kNoSuchLibrary);
  }
  const SharedLibrary libc({kCLibrary});
  try {
    (void)libc.Symbol("pomly_no_such_function");
    FAIL() << "found a symbol that doesn't exist";
  } catch (const Error& e) {
    EXPECT_EQ(e.code(), Code::kNotFound);
    EXPECT_EQ(e.what(),
              std::string("unable to load ") + kCLibrary + ": no symbol pomly_no_such_function");
  }
}

}  // namespace
}  // namespace pomly::platform
