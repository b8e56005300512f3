/*
 * Checks that wrapping puts new text in front while the code stays reachable, and that Errorf
 * fills in its format and stores the code.
 */
#include "internal/errors/error.h"

#include <gtest/gtest.h>

namespace pomly {
namespace {

TEST(ErrorTest, WrapPrefixesTextAndKeepsCodeThroughTheChain) {
  Error inner("timeout", Code::kTimeout);
  Error outer = inner.Wrap("unable to open db").Wrap("startup");
  EXPECT_STREQ(outer.what(), "startup: unable to open db: timeout");
  EXPECT_TRUE(IsCode(outer, Code::kTimeout));
  EXPECT_FALSE(IsCode(outer, Code::kIo));
  // cause() goes one level down, to the error the first Wrap made.
  ASSERT_NE(outer.cause(), nullptr);
  EXPECT_STREQ(outer.cause()->what(), "unable to open db: timeout");
}

TEST(ErrorTest, ErrorfFormats) {
  Error e = Errorf(Code::kInvalid, "{} is not associated with a session", 7);
  EXPECT_STREQ(e.what(), "7 is not associated with a session");
  EXPECT_EQ(e.code(), Code::kInvalid);
}

}  // namespace
}  // namespace pomly
