#include "internal/text/digits.h"

#include <gtest/gtest.h>

#include <string>

namespace pomly::text {
namespace {

TEST(DigitsTest, EightDigitsReadsEveryDigitInPlaceAndRejectsAnyOtherByte) {
  uint32_t v = 0;
  ASSERT_TRUE(EightDigits("12345678", v));
  EXPECT_EQ(v, 12345678u);
  ASSERT_TRUE(EightDigits("00000000", v));
  EXPECT_EQ(v, 0u);
  ASSERT_TRUE(EightDigits("99999999", v));
  EXPECT_EQ(v, 99999999u);
  ASSERT_TRUE(EightDigits("09080706", v));
  EXPECT_EQ(v, 9080706u);
  // The bytes next to the digits, and ones whose low half looks like a
  // digit, in every position.
  for (const char bad : {'/', ':', 'Z', '\0', '\xb0', '\xff', '\x3a', '\x20'}) {
    for (size_t at = 0; at < 8; ++at) {
      std::string text = "12345678";
      text[at] = bad;
      EXPECT_FALSE(EightDigits(text.data(), v)) << "byte " << static_cast<int>(bad) << " at " << at;
    }
  }
}

TEST(DigitsTest, ScanFractionReadsUpToNineDigitsAsNanoseconds) {
  const struct {
    std::string text;
    int64_t nanos;
    int digits;
  } cases[] = {
      {"123456789Z", 123456789, 9},
      {"1234567891", 123456789, 9},  // a tenth digit is left for the caller
      {"12345678Z\"", 123456780, 8},
      {"5Z", 500000000, 1},
      {"0000001+01:00", 100, 7},
      {"Z", 0, 0},
      {"", 0, 0},
      {"98765432", 987654320, 8},  // eight digits at the end of the text
  };
  for (const auto& c : cases) {
    int64_t nanos = -1;
    int digits = -1;
    const char* begin = c.text.data();
    const char* after = ScanFraction(begin, begin + c.text.size(), nanos, digits);
    EXPECT_EQ(nanos, c.nanos) << c.text;
    EXPECT_EQ(digits, c.digits) << c.text;
    EXPECT_EQ(after, begin + c.digits) << c.text;
  }
}

}  // namespace
}  // namespace pomly::text
