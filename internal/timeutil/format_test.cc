#include "internal/timeutil/format.h"

#include <gtest/gtest.h>

#include "internal/testing/fake_clock.h"

namespace pomly::timeutil {
namespace {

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
