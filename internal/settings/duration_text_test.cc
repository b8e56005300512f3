/*
 * Runs a table of durations through DurationText, then through ParseDuration, to show that the
 * text is exact and loses nothing.
 */
#include "internal/settings/duration_text.h"

#include <gtest/gtest.h>

#include <limits>

#include "internal/timeutil/duration.h"

namespace pomly::settings {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::nanoseconds;
using std::chrono::seconds;

TEST(DurationTextTest, WritesCompactlyAndReadsBack) {
  struct Case {
    nanoseconds d;
    std::string_view want;
  };
  // The last two rows are the ends of the 64-bit range. The minimum's magnitude is one larger than
  // the maximum, so their texts end in 808 and 807.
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
      {nanoseconds(std::numeric_limits<int64_t>::max()), "2562047h47m16.854775807s"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DurationText(c.d), c.want);
    // Comparing counts catches a loss of even one nanosecond.
    EXPECT_EQ(timeutil::ParseDuration(DurationText(c.d)).count(), c.d.count()) << c.want;
  }
}

}  // namespace
}  // namespace pomly::settings
