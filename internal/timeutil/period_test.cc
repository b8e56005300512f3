// Reporting periods and day rounding, read in Europe/Berlin, whose days in
// late March and October are 23 and 25 hours long, and in UTC.
#include "internal/timeutil/period.h"

#include <gtest/gtest.h>

#include <string>

#include "internal/testing/fake_clock.h"
#include "internal/timeutil/calendar.h"
#include "internal/timeutil/instant.h"

namespace pomly::timeutil {
namespace {

Instant at(std::string_view rfc3339) { return ParseRFC3339(rfc3339); }

class PeriodTest : public ::testing::Test {
 protected:
  testing::ScopedTimeZone tz_{"Europe/Berlin"};
};

TEST_F(PeriodTest, NamesAreExactAndRoundTrip) {
  for (Period p : kPeriods) {
    EXPECT_EQ(PeriodFromName(PeriodName(p)), p) << PeriodName(p);
  }
  for (std::string_view bad : {"", "Today", "TODAY", " today", "today ", "week", "7 days", "1days",
                               "alltime", "365days\n"}) {
    EXPECT_EQ(PeriodFromName(bad), std::nullopt) << "\"" << bad << "\"";
  }
}

struct RangeCase {
  std::string now;
  Period period;
  std::string start;
  std::string end;
};

TEST_F(PeriodTest, RangesCoverWholeLocalDays) {
  const RangeCase cases[] = {
      // A plain week in winter time.
      {"2024-03-10T14:00:00+01:00", Period::kToday, "2024-03-10T00:00:00+01:00",
       "2024-03-10T23:59:59+01:00"},
      {"2024-03-10T14:00:00+01:00", Period::kYesterday, "2024-03-09T00:00:00+01:00",
       "2024-03-09T23:59:59+01:00"},
      {"2024-03-10T14:00:00+01:00", Period::k7Days, "2024-03-04T00:00:00+01:00",
       "2024-03-10T23:59:59+01:00"},
      {"2024-03-10T14:00:00+01:00", Period::k14Days, "2024-02-26T00:00:00+01:00",
       "2024-03-10T23:59:59+01:00"},
      {"2024-03-10T14:00:00+01:00", Period::k30Days, "2024-02-10T00:00:00+01:00",
       "2024-03-10T23:59:59+01:00"},
      {"2024-03-10T14:00:00+01:00", Period::k90Days, "2023-12-12T00:00:00+01:00",
       "2024-03-10T23:59:59+01:00"},
      {"2024-03-10T14:00:00+01:00", Period::k180Days, "2023-09-13T00:00:00+02:00",
       "2024-03-10T23:59:59+01:00"},
      {"2024-03-10T14:00:00+01:00", Period::k365Days, "2023-03-12T00:00:00+01:00",
       "2024-03-10T23:59:59+01:00"},
      {"2024-03-10T14:00:00+01:00", Period::kAllTime, "0001-01-01T00:00:00Z",
       "2024-03-10T23:59:59+01:00"},
      // Just after the spring change (02:00 -> 03:00 on 31 March): the range
      // starts in winter time and ends in summer time, still seven whole days.
      {"2024-03-31T03:30:00+02:00", Period::k7Days, "2024-03-25T00:00:00+01:00",
       "2024-03-31T23:59:59+02:00"},
      {"2024-03-31T03:30:00+02:00", Period::kToday, "2024-03-31T00:00:00+01:00",
       "2024-03-31T23:59:59+02:00"},
      {"2024-04-01T00:10:00+02:00", Period::kYesterday, "2024-03-31T00:00:00+01:00",
       "2024-03-31T23:59:59+02:00"},
      // Just after the autumn change (03:00 -> 02:00 on 27 October), in the
      // repeated hour's second pass.
      {"2024-10-27T02:30:00+01:00", Period::k7Days, "2024-10-21T00:00:00+02:00",
       "2024-10-27T23:59:59+01:00"},
      {"2024-10-28T00:10:00+01:00", Period::kYesterday, "2024-10-27T00:00:00+02:00",
       "2024-10-27T23:59:59+01:00"},
      // Shortly after midnight the day is still today's (no 24-hour look-back).
      {"2024-03-10T00:00:01+01:00", Period::kYesterday, "2024-03-09T00:00:00+01:00",
       "2024-03-09T23:59:59+01:00"},
      // Across a leap day.
      {"2024-03-01T09:00:00+01:00", Period::k7Days, "2024-02-24T00:00:00+01:00",
       "2024-03-01T23:59:59+01:00"},
  };
  for (const RangeCase& c : cases) {
    const Instant now = at(c.now);
    ASSERT_TRUE(now.zone().is_local()) << c.now;
    const TimeRange range = GetTimeRange(c.period, now);
    EXPECT_EQ(FormatRFC3339Nano(range.start), c.start) << c.now << " " << PeriodName(c.period);
    EXPECT_EQ(FormatRFC3339Nano(range.end), c.end) << c.now << " " << PeriodName(c.period);
    EXPECT_FALSE(range.start.has_monotonic());
    EXPECT_FALSE(range.end.has_monotonic());
  }
}

// In Santiago 2020-09-06 begins at 01:00 (midnight is skipped) and
// 2020-04-04 ends an hour late (its last hour repeats): the periods start and
// end with those days, not on the evening before or an hour early.
TEST_F(PeriodTest, RangesWhereAClockChangeMeetsMidnight) {
#ifdef _WIN32
  GTEST_SKIP() << "the zone rules here are the IANA database's; Windows has its own";
#endif
  testing::ScopedTimeZone santiago("America/Santiago");
  const RangeCase cases[] = {
      {"2020-09-06T12:00:00-03:00", Period::kToday, "2020-09-06T01:00:00-03:00",
       "2020-09-06T23:59:59-03:00"},
      {"2020-09-07T12:00:00-03:00", Period::kYesterday, "2020-09-06T01:00:00-03:00",
       "2020-09-06T23:59:59-03:00"},
      {"2020-09-12T12:00:00-03:00", Period::k7Days, "2020-09-06T01:00:00-03:00",
       "2020-09-12T23:59:59-03:00"},
      {"2020-04-04T12:00:00-03:00", Period::kToday, "2020-04-04T00:00:00-03:00",
       "2020-04-04T23:59:59-04:00"},
  };
  for (const RangeCase& c : cases) {
    const TimeRange range = GetTimeRange(c.period, at(c.now));
    EXPECT_EQ(FormatRFC3339Nano(range.start), c.start) << c.now << " " << PeriodName(c.period);
    EXPECT_EQ(FormatRFC3339Nano(range.end), c.end) << c.now << " " << PeriodName(c.period);
  }
}

TEST_F(PeriodTest, AllTimeStartsAtTheZeroInstant) {
  const TimeRange range = GetTimeRange(Period::kAllTime, Instant::Now());
  EXPECT_TRUE(range.start.IsZero());
  EXPECT_FALSE(range.end.has_monotonic());
}

TEST_F(PeriodTest, RangeOfANowWithMonotonicReadingIsWallClock) {
  // Instant::Now carries a monotonic reading; the bounds must not.
  const Instant now = Instant::Now();
  const TimeRange range = GetTimeRange(Period::k7Days, now);
  EXPECT_FALSE(range.start.has_monotonic());
  EXPECT_EQ(FormatRFC3339Nano(range.end), FormatRFC3339Nano(RoundToEnd(now)));
  EXPECT_EQ(range.start.Local().Hour(), 0);
}

struct RoundCase {
  std::string t;
  std::string start;
  std::string end;
};

TEST_F(PeriodTest, RoundingKeepsTheDateAndZoneOnChangeDays) {
  const RoundCase cases[] = {
      // 23-hour day: midnight in winter time, the last second in summer time.
      {"2024-03-31T15:00:00.5+02:00", "2024-03-31T00:00:00+01:00", "2024-03-31T23:59:59+02:00"},
      {"2024-03-31T01:59:59.999999999+01:00", "2024-03-31T00:00:00+01:00",
       "2024-03-31T23:59:59+02:00"},
      // 25-hour day, both passes of the repeated hour.
      {"2024-10-27T02:30:00+02:00", "2024-10-27T00:00:00+02:00", "2024-10-27T23:59:59+01:00"},
      {"2024-10-27T02:30:00+01:00", "2024-10-27T00:00:00+02:00", "2024-10-27T23:59:59+01:00"},
      // Already on a bound; the end has no fraction.
      {"2024-03-10T00:00:00+01:00", "2024-03-10T00:00:00+01:00", "2024-03-10T23:59:59+01:00"},
      {"2024-03-10T23:59:59.999999999+01:00", "2024-03-10T00:00:00+01:00",
       "2024-03-10T23:59:59+01:00"},
      // A fixed offset stays fixed: the day is that zone's day, not Berlin's.
      {"2024-03-10T23:30:00-05:00", "2024-03-10T00:00:00-05:00", "2024-03-10T23:59:59-05:00"},
      {"2024-03-31T01:00:00Z", "2024-03-31T00:00:00Z", "2024-03-31T23:59:59Z"},
  };
  for (const RoundCase& c : cases) {
    const Instant t = at(c.t);
    EXPECT_EQ(FormatRFC3339Nano(RoundToStart(t)), c.start) << c.t;
    EXPECT_EQ(FormatRFC3339Nano(RoundToEnd(t)), c.end) << c.t;
    EXPECT_EQ(RoundToStart(t).zone(), t.zone()) << c.t;
  }
}

TEST(PeriodUtcTest, RangesInUtcAreUtcDays) {
  testing::ScopedTimeZone utc("UTC");
  const Instant now = at("2024-03-31T03:30:00Z").Local();
  ASSERT_TRUE(now.zone().is_local());
  const TimeRange week = GetTimeRange(Period::k7Days, now);
  EXPECT_EQ(FormatRFC3339Nano(week.start), "2024-03-25T00:00:00Z");
  EXPECT_EQ(FormatRFC3339Nano(week.end), "2024-03-31T23:59:59Z");
  const TimeRange yesterday = GetTimeRange(Period::kYesterday, now);
  EXPECT_EQ(FormatRFC3339Nano(yesterday.start), "2024-03-30T00:00:00Z");
  EXPECT_EQ(FormatRFC3339Nano(yesterday.end), "2024-03-30T23:59:59Z");
}

}  // namespace
}  // namespace pomly::timeutil
