#include "internal/timeutil/calendar.h"

#include <gtest/gtest.h>

#include "internal/testing/fake_clock.h"

namespace pomly::timeutil {
namespace {

using std::chrono::hours;

class CalendarTest : public ::testing::Test {
 protected:
  testing::ScopedTimeZone tz_{"Europe/Berlin"};
};

TEST_F(CalendarTest, RoundsToTheDayInTheInstantsOwnZone) {
  struct Case {
    std::string_view in;
    std::string_view start;
    std::string_view end;
  };
  const Case cases[] = {
      {"2024-03-10T14:00:00.5+01:00", "2024-03-10T00:00:00+01:00", "2024-03-10T23:59:59+01:00"},
      // The spring-forward day: begins in winter time, ends in summer time.
      {"2024-03-31T12:00:00+02:00", "2024-03-31T00:00:00+01:00", "2024-03-31T23:59:59+02:00"},
      {"2024-10-27T01:00:00+02:00", "2024-10-27T00:00:00+02:00", "2024-10-27T23:59:59+01:00"},
      {"2024-03-10T23:30:00Z", "2024-03-10T00:00:00Z", "2024-03-10T23:59:59Z"},
      {"2024-03-10T00:30:00-05:00", "2024-03-10T00:00:00-05:00", "2024-03-10T23:59:59-05:00"},
      {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z", "0001-01-01T23:59:59Z"},
  };
  for (const auto& c : cases) {
    const Instant t = ParseRFC3339(c.in).WithMonotonic(7);
    const Instant start = RoundToStart(t);
    const Instant end = RoundToEnd(t);
    EXPECT_EQ(FormatRFC3339Nano(start), c.start) << c.in;
    EXPECT_EQ(FormatRFC3339Nano(end), c.end) << c.in;
    EXPECT_EQ(start.zone(), t.zone());
    EXPECT_FALSE(start.has_monotonic());
  }
  // A day of 23 hours.
  const Instant spring = ParseRFC3339("2024-03-31T12:00:00+02:00");
  EXPECT_EQ(RoundToEnd(spring).Sub(RoundToStart(spring)), hours(23) - std::chrono::seconds(1));
  // Walking day starts across both changes lands on every midnight.
  Instant d = RoundToStart(ParseRFC3339("2024-03-30T10:00:00+01:00"));
  for (int i = 0; i < 3; ++i) d = d.AddDate(0, 0, 1);
  EXPECT_EQ(FormatRFC3339Nano(d), "2024-04-02T00:00:00+02:00");
}

TEST_F(CalendarTest, RoundingUnderUtc) {
  testing::ScopedTimeZone utc("UTC");
  const Instant t = Instant::FromUnix(1710111599, 0, Zone::Local());  // 2024-03-10T22:59:59Z
  EXPECT_EQ(FormatRFC3339Nano(RoundToStart(t)), "2024-03-10T00:00:00Z");
  EXPECT_EQ(FormatRFC3339Nano(RoundToEnd(t)), "2024-03-10T23:59:59Z");
}

TEST_F(CalendarTest, IsoWeeksAroundNewYear) {
  struct Case {
    std::string_view in;
    int year, week;
  };
  const Case cases[] = {
      {"2024-01-01T12:00:00+01:00", 2024, 1},  {"2024-01-15T12:00:00+01:00", 2024, 3},
      {"2024-12-30T12:00:00+01:00", 2025, 1},  {"2023-01-01T12:00:00+01:00", 2022, 52},
      {"2020-12-31T12:00:00+01:00", 2020, 53}, {"2024-01-01T00:30:00+01:00", 2024, 1},
      {"2023-12-31T23:30:00Z", 2023, 52},  // Sunday in its own zone, though Monday in Berlin
  };
  for (const auto& c : cases) {
    const IsoWeek w = IsoWeekOf(ParseRFC3339(c.in));
    EXPECT_EQ(w.year, c.year) << c.in;
    EXPECT_EQ(w.week, c.week) << c.in;
  }
}

TEST_F(CalendarTest, Names) {
  EXPECT_EQ(WeekdayName(0), "Sunday");
  EXPECT_EQ(WeekdayName(6), "Saturday");
  EXPECT_EQ(WeekdayName(7), "");
  EXPECT_EQ(MonthName(1), "January");
  EXPECT_EQ(MonthName(12), "December");
  EXPECT_EQ(MonthName(0), "");
  EXPECT_EQ(WeekdayName(ParseRFC3339("2024-03-10T14:00:00+01:00").Weekday()), "Sunday");
}

}  // namespace
}  // namespace pomly::timeutil
