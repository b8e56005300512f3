#include "internal/timeutil/format.h"

#include <gtest/gtest.h>

#include "internal/testing/fake_clock.h"

namespace pomly::timeutil {
namespace {

// The dates of session tables (minutes) and paused-timer lists (seconds), on
// the 12-hour clock in the offset the instant carries.
TEST(TimeFormatTest, DateTime12InTheStoredOffset) {
  auto local = [](int month, int day, int hour, int minute, int second = 0) {
    return Instant::FromCivil(2024, month, day, hour, minute, second, 0, Zone::Local());
  };
  const struct {
    Instant t;
    std::string minutes, seconds;
  } cases[] = {
      {local(3, 5, 14, 7, 38), "Mar 05, 2024 02:07 PM", "Mar 05, 2024 02:07:38 PM"},
      {local(3, 6, 0, 5), "Mar 06, 2024 12:05 AM", "Mar 06, 2024 12:05:00 AM"},
      {local(12, 31, 12, 0, 59), "Dec 31, 2024 12:00 PM", "Dec 31, 2024 12:00:59 PM"},
      {local(1, 1, 11, 59), "Jan 01, 2024 11:59 AM", "Jan 01, 2024 11:59:00 AM"},
      // Summer time in Berlin: the local offset of that day.
      {local(7, 14, 9, 30), "Jul 14, 2024 09:30 AM", "Jul 14, 2024 09:30:00 AM"},
      // A session recorded under another offset keeps its own clock time.
      {Instant::FromCivil(2024, 3, 5, 22, 15, 0, 0, Zone::Fixed(-5 * 3600)),
       "Mar 05, 2024 10:15 PM", "Mar 05, 2024 10:15:00 PM"},
      {Instant::FromCivil(2024, 3, 5, 23, 15, 0, 999000000, Zone::UTC()), "Mar 05, 2024 11:15 PM",
       "Mar 05, 2024 11:15:00 PM"},
      // Years a table can't hold in four digits take the general route.
      {Instant::FromCivil(12024, 3, 5, 23, 15, 0, 0, Zone::UTC()), "Mar 05, 12024 11:15 PM",
       "Mar 05, 12024 11:15:00 PM"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatDateTime12(c.t), c.minutes);
    EXPECT_EQ(FormatDateTime12(c.t, true), c.seconds);
  }
}

TEST(TimeFormatTest, ClockTimesAndDatePatterns) {
  testing::ScopedTimeZone tz("Europe/Berlin");
  struct Case {
    std::string_view in;
    std::string_view clock24, clock12, listing;
  };
  const Case cases[] = {
      {"2024-03-05T14:07:09+01:00", "14:07:09", "02:07:09 PM", "Mar 05, 2024 02:07 PM"},
      {"2024-01-19T00:03:38+01:00", "00:03:38", "12:03:38 AM", "Jan 19, 2024 12:03 AM"},
      {"2024-12-31T12:00:00+01:00", "12:00:00", "12:00:00 PM", "Dec 31, 2024 12:00 PM"},
      {"2024-07-01T23:59:59+02:00", "23:59:59", "11:59:59 PM", "Jul 01, 2024 11:59 PM"},
      // Written in the offset the instant carries, not the local one.
      {"2024-03-05T14:07:09-05:00", "14:07:09", "02:07:09 PM", "Mar 05, 2024 02:07 PM"},
  };
  for (const auto& c : cases) {
    const Instant t = ParseRFC3339(c.in);
    EXPECT_EQ(FormatClock24(t), c.clock24);
    EXPECT_EQ(FormatClock12(t), c.clock12);
    EXPECT_EQ(Format(t, "%b %d, %Y %I:%M %p"), c.listing);
  }
  const Instant t = ParseRFC3339("2024-03-10T09:05:00+01:00");
  EXPECT_EQ(Format(t, "%A %a %B %Y-%m-%d %H:00 100%% %q"),
            "Sunday Sun March 2024-03-10 09:00 100% %q");
  EXPECT_EQ(Format(t, "trailing %"), "trailing %");
}

}  // namespace
}  // namespace pomly::timeutil
