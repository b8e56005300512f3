#include "internal/platform/shared_library.h"

#include <gtest/gtest.h>

#include <cstring>

#include "internal/errors/error.h"

namespace pomly::platform {
namespace {

TEST(SharedLibraryTest, LoadsTheFirstNameThatLoadsAndFindsItsFunctions) {
  const SharedLibrary libc({"libnosuch-pomly.so.9", "libc.so.6"});
  const auto length = POMLY_LIBRARY_FUNCTION(libc, strlen);
  EXPECT_EQ(length("pomodoro"), 8u);
}

TEST(SharedLibraryTest, MissingLibrariesAndSymbolsAreErrorsNamingThem) {
  try {
    const SharedLibrary missing({"libnosuch-pomly.so.9", "libnosuch-pomly.so.8"});
    FAIL() << "loaded a library that doesn't exist";
  } catch (const Error& e) {
    EXPECT_EQ(e.code(), Code::kNotFound);
    EXPECT_STREQ(e.what(),
                 "unable to load libnosuch-pomly.so.9: cannot open shared object file: No such "
                 "file or directory");
  }
  const SharedLibrary libc({"libc.so.6"});
  try {
    (void)libc.Symbol("pomly_no_such_function");
    FAIL() << "found a symbol that doesn't exist";
  } catch (const Error& e) {
    EXPECT_EQ(e.code(), Code::kNotFound);
    EXPECT_STREQ(e.what(), "unable to load libc.so.6: no symbol pomly_no_such_function");
  }
}

}  // namespace
}  // namespace pomly::platform
