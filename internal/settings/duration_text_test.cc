#include "internal/settings/duration_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace pomly::settings {
namespace {

using std::chrono::hours;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::nanoseconds;
using std::chrono::seconds;

TEST(DurationTextTest, ParsesUnitsSignsAndFractions) {
  struct Case {
    std::string_view text;
    nanoseconds want;
  };
  const Case cases[] = {
      {"0", nanoseconds(0)},
      {"-0", nanoseconds(0)},
      {"25m", minutes(25)},
      {"1h30m", minutes(90)},
      {"90s", seconds(90)},
      {"1.5h", minutes(90)},
      {".5s", milliseconds(500)},
      {"1.s", seconds(1)},
      {"-5m", -minutes(5)},
      {"+5m", minutes(5)},
      {"1h1m1s1ms1us1ns",
       hours(1) + minutes(1) + seconds(1) + milliseconds(1) + microseconds(1) + nanoseconds(1)},
      {"3\xC2\xB5s", microseconds(3)},  // micro sign
      {"3\xCE\xBCs", microseconds(3)},  // Greek mu
      {"100ms", milliseconds(100)},
      {"0.000000001s", nanoseconds(1)},
      {"1.0000000001s", seconds(1)},  // below a nanosecond is dropped
      {"2m3m", minutes(5)},           // parts simply add up
      {"9223372036854775807ns", nanoseconds(std::numeric_limits<int64_t>::max())},
      {"-9223372036854775808ns", nanoseconds(std::numeric_limits<int64_t>::min())},
  };
  for (const Case& c : cases) {
    auto got = ParseDuration(c.text);
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(got->count(), c.want.count()) << c.text;
  }
}

TEST(DurationTextTest, RejectsWhatIsNotADurationText) {
  for (std::string_view text :
       {"", "25", "25.5", "1x", "m", ".s", "-", "1h 30m", " 1h", "1h ", "1hh", "5M", "1e3s", "--5m",
        "9223372036854775808ns", "2562048h", "0x10s", "1.5"}) {
    EXPECT_FALSE(ParseDuration(text).has_value()) << '"' << text << '"';
  }
}

TEST(DurationTextTest, FormatsCompactlyAndReadsBack) {
  struct Case {
    nanoseconds d;
    std::string_view want;
  };
  const Case cases[] = {
      {nanoseconds(0), "0s"},
      {minutes(25), "25m"},
      {minutes(90), "1h30m"},
      {hours(2), "2h"},
      {seconds(90) + milliseconds(500), "1m30.5s"},
      {milliseconds(1), "0.001s"},
      {nanoseconds(1), "0.000000001s"},
      {-minutes(5), "-5m"},
      {hours(1) + seconds(1), "1h1s"},
      {nanoseconds(std::numeric_limits<int64_t>::min()), "-2562047h47m16.854775808s"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatDuration(c.d), c.want);
    auto back = ParseDuration(FormatDuration(c.d));
    ASSERT_TRUE(back.has_value()) << c.want;
    EXPECT_EQ(back->count(), c.d.count()) << c.want;
  }
}

}  // namespace
}  // namespace pomly::settings
