#include "internal/timeutil/calendar.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "internal/testing/fake_clock.h"

namespace pomly::timeutil {
namespace {

using std::chrono::hours;

class CalendarTest : public ::testing::Test {
 protected:
  testing::ScopedTimeZone tz_{"Europe/Berlin"};
};

// Day and week numbers before 1970 round down, as the calendar needs.
TEST(CalendarArithmeticTest, FloorDivisionAndMonthLengths) {
  const struct {
    int64_t a, b, div, mod;
  } divisions[] = {
      {86'399, 86'400, 0, 86'399},   {-1, 86'400, -1, 86'399}, {-86'400, 86'400, -1, 0},
      {-86'401, 86'400, -2, 86'399}, {-3, 7, -1, 4},           {7, -2, -4, -1},
  };
  for (const auto& d : divisions) {
    EXPECT_EQ(FloorDiv(d.a, d.b), d.div) << d.a << " / " << d.b;
    EXPECT_EQ(FloorMod(d.a, d.b), d.mod) << d.a << " % " << d.b;
  }
  const struct {
    int64_t year;
    int month, days;
  } months[] = {
      {2024, 2, 29}, {2023, 2, 28}, {1900, 2, 28},  {2000, 2, 29},
      {1, 1, 31},    {2024, 4, 30}, {9999, 12, 31},
  };
  for (const auto& m : months) {
    EXPECT_EQ(DaysInMonth(m.year, m.month), m.days) << m.year << "-" << m.month;
  }
}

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

// Zones whose clock changes skip a midnight, repeat the last hour of a day
// or skip whole dates (moving across the date line): a day still begins on
// its own date, at its first instant, and ends at its last second.
TEST_F(CalendarTest, DayBoundsWhereClockChangesMeetMidnight) {
#ifdef _WIN32
  GTEST_SKIP() << "the zone rules here are the IANA database's; Windows has its own";
#endif
  struct Case {
    const char* zone;
    int year, month, day;
    std::string_view start;  // DateStart of the date
    std::string_view end;    // RoundToEnd of the date before it
  };
  const Case cases[] = {
      // 00:00 -04 becomes 01:00 -03.
      {"America/Santiago", 2020, 9, 6, "2020-09-06T01:00:00-03:00", "2020-09-05T23:59:59-04:00"},
      {"America/Havana", 2020, 3, 8, "2020-03-08T01:00:00-04:00", "2020-03-07T23:59:59-05:00"},
      // 24:00 -03 becomes 23:00 -04: the day before ends an hour later.
      {"America/Santiago", 2020, 4, 5, "2020-04-05T00:00:00-04:00", "2020-04-04T23:59:59-04:00"},
      // Whole dates skipped: the date's start is the next date's.
      {"Pacific/Apia", 2011, 12, 30, "2011-12-31T00:00:00+14:00", "2011-12-29T23:59:59-10:00"},
      {"Pacific/Kwajalein", 1993, 8, 21, "1993-08-22T00:00:00+12:00", "1993-08-20T23:59:59-12:00"},
      // Local mean time, +08:04:08 written in whole minutes.
      {"Asia/Manila", 1844, 12, 31, "1845-01-01T00:00:00+08:03", "1844-12-30T23:59:59-15:56"},
  };
  for (const Case& c : cases) {
    testing::ScopedTimeZone tz(c.zone);
    const std::string where = fmt::format("{} {}-{}-{}", c.zone, c.year, c.month, c.day);
    EXPECT_EQ(FormatRFC3339(DateStart(c.year, c.month, c.day, Zone::Local())), c.start) << where;
    const Instant before = DateStart(c.year, c.month, c.day - 1, Zone::Local());
    EXPECT_EQ(FormatRFC3339(RoundToEnd(before.Add(hours(12)))), c.end) << where;
  }
}

// Instants every half hour over the days around those changes round to a
// start and an end on their own date, the second before the start and the
// one after the end lying on other dates.
TEST_F(CalendarTest, EveryInstantRoundsWithinItsOwnDate) {
#ifdef _WIN32
  GTEST_SKIP() << "the zone rules here are the IANA database's; Windows has its own";
#endif
  for (const char* zone : {"America/Santiago", "America/Havana", "Pacific/Apia",
                           "Pacific/Kwajalein", "Asia/Manila", "Europe/Berlin"}) {
    testing::ScopedTimeZone tz(zone);
    for (const int64_t change : {1599364800LL, 1583643600LL, 1586055600LL, 1325239200LL,
                                 -3944621032LL, 745934400LL, 1711846800LL}) {
      for (int64_t t = change - 2 * 86400; t < change + 2 * 86400; t += 1799) {
        const Instant i = Instant::FromUnix(t, 5, Zone::Local());
        const Instant start = RoundToStart(i);
        const Instant end = RoundToEnd(i);
        const std::string where = fmt::format("{} {}", zone, FormatRFC3339(i));
        ASSERT_EQ(start.Day(), i.Day()) << where;
        ASSERT_EQ(end.Day(), i.Day()) << where;
        ASSERT_FALSE(i.Before(start)) << where;
        ASSERT_TRUE(i.Before(end.Add(std::chrono::seconds(1)))) << where;
        ASSERT_NE(start.Add(-std::chrono::seconds(1)).Day(), i.Day()) << where;
        ASSERT_NE(end.Add(std::chrono::seconds(1)).Day(), i.Day()) << where;
      }
    }
  }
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
