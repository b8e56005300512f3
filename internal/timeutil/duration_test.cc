/*
 * Checks duration formatting, parsing, conversion to and from seconds, and rounding, mostly
 * through tables of inputs and expected results. The tests share only the two int64 limits and
 * keep no state, so they can run in any order. Each table loop reports its input on failure,
 * except the error table, which relies on the macro.
 */
#include "internal/timeutil/duration.h"

#include <gtest/gtest.h>

#include <limits>

#include "internal/testing/test_util.h"

namespace pomly::timeutil {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// The two ends of the range, where negation, rounding and parsing are most likely to overflow.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

TEST(DurationTest, FormatsWithTheLargestUnits) {
  struct Case {
    Duration in;
    std::string_view want;
  };
  // Rows sit on both sides of a unit change: 999 stays in nanoseconds while 1000 moves up, and
  // 999999999 is still milliseconds. The magnitude of kMin is one more than that of kMax, hence
  // the last digits 8 and 7.
  const Case cases[] = {
      {nanoseconds(0), "0s"},
      {nanoseconds(1), "1ns"},
      {nanoseconds(999), "999ns"},
      {nanoseconds(1000), "1\u00b5s"},
      {nanoseconds(1500), "1.5\u00b5s"},
      {nanoseconds(1500000), "1.5ms"},
      {nanoseconds(999999999), "999.999999ms"},
      {seconds(1), "1s"},
      {seconds(7), "7s"},
      {seconds(65), "1m5s"},
      {minutes(95), "1h35m0s"},
      {minutes(12) + milliseconds(34300), "12m34.3s"},
      {hours(100), "100h0m0s"},
      {milliseconds(-1500), "-1.5s"},
      {nanoseconds(kMax), "2562047h47m16.854775807s"},
      {nanoseconds(kMin), "-2562047h47m16.854775808s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatDuration(c.in), c.want) << c.in.count();
  }
}

TEST(DurationTest, ParsesSignedUnitSequences) {
  struct Case {
    std::string_view in;
    int64_t want;
  };
  // Covers signs, a number with one side of the point empty, both spellings of the micro sign, and
  // fractions too fine to change the result. Each limit is also parsed from its exact text.
  const Case cases[] = {
      {"1h30m", 5400000000000},
      {"90s", 90000000000},
      {"25m", 1500000000000},
      {"-1.5h", -5400000000000},
      {"+1.5h", 5400000000000},
      {".5s", 500000000},
      {"1.s", 1000000000},
      {"0", 0},
      {"-0", 0},
      {"0s", 0},
      {"1us", 1000},
      {"1\u00b5s", 1000},
      {"1\u03bcs", 1000},
      {"1h2m3s4ms5us6ns", 3723004005006},
      {"0.1ns", 0},
      {"1.0000000000000000000001s", 1000000000},
      {"9223372036854775807ns", kMax},
      {"-9223372036854775808ns", kMin},
      {"2562047h47m16.854775807s", kMax},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseDuration(c.in).count(), c.want) << c.in;
  }
}

TEST(DurationTest, ParseErrorsNameTheText) {
  struct Case {
    std::string_view in;
    std::string_view want;
  };
  // The unit is whatever stands between two numbers, so " h" keeps its space and "1e3s" fails at
  // "e" instead of reading an exponent. The first two overflow rows reach exactly 2^63 and fail
  // only at the final check for positive values; the last one fails while its digits are being
  // read.
  const Case cases[] = {
      {"", R"(invalid duration "")"},
      {"-", R"(invalid duration "-")"},
      {"s", R"(invalid duration "s")"},
      {".s", R"(invalid duration ".s")"},
      {"1 h", R"(unknown unit " h" in duration "1 h")"},
      {"1", R"(missing unit in duration "1")"},
      {"25", R"(missing unit in duration "25")"},
      {"1h2", R"(missing unit in duration "1h2")"},
      {"1x", R"(unknown unit "x" in duration "1x")"},
      {"1e3s", R"(unknown unit "e" in duration "1e3s")"},
      {"9223372036854775808ns", R"(invalid duration "9223372036854775808ns")"},
      {"2562047h47m16.854775808s", R"(invalid duration "2562047h47m16.854775808s")"},
      {"3000000000000000000000ns", R"(invalid duration "3000000000000000000000ns")"},
  };
  for (const auto& c : cases) {
    EXPECT_ERROR(ParseDuration(c.in), c.want);
  }
}

TEST(DurationTest, SecondsAndRounding) {
  EXPECT_DOUBLE_EQ(Seconds(milliseconds(642700)), 642.7);
  EXPECT_DOUBLE_EQ(Seconds(nanoseconds(-1500000000)), -1.5);
  EXPECT_EQ(FromSeconds(600.4), milliseconds(600400));
  // The product is about -1.9 nanoseconds; rounding down would give -2.
  EXPECT_EQ(FromSeconds(-0.0000000019), nanoseconds(-1));  // truncated toward zero
  EXPECT_EQ(FromSeconds(1e30).count(), kMax);
  EXPECT_EQ(FromSeconds(-1e30).count(), kMin);

  struct Case {
    Duration in;
    Duration round, truncate;
  };
  // Halves move away from zero, so 1500 ms rounds to 2 s and -1500 ms to -2 s, while truncation
  // gives 1 s and -1 s. At the limits the remainder is above half a second, so rounding would
  // leave the range and clamps instead.
  const Case cases[] = {
      {milliseconds(1499), seconds(1), seconds(1)},
      {milliseconds(1500), seconds(2), seconds(1)},
      {milliseconds(-1500), seconds(-2), seconds(-1)},
      {milliseconds(-1499), seconds(-1), seconds(-1)},
      {nanoseconds(kMax), nanoseconds(kMax), seconds(9223372036)},  // saturates
      {nanoseconds(kMin), nanoseconds(kMin), seconds(-9223372036)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Round(c.in, seconds(1)), c.round) << c.in.count();
    EXPECT_EQ(Truncate(c.in, seconds(1)), c.truncate) << c.in.count();
  }
  // A zero multiple returns the input unchanged and must not divide.
  EXPECT_EQ(Round(milliseconds(1500), nanoseconds(0)), milliseconds(1500));
}

}  // namespace
}  // namespace pomly::timeutil
