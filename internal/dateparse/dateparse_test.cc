// The date reader against a fixed "now", read in Europe/Berlin (set by the
// fixture) and in UTC. Expected instants are written as RFC 3339 texts in
// the local zone so that offsets show where a DST change is crossed.
#include "internal/dateparse/dateparse.h"

#include <gtest/gtest.h>

#include <string>

#include "internal/testing/fake_clock.h"
#include "internal/testing/test_util.h"
#include "internal/timeutil/instant.h"

namespace pomly::dateparse {
namespace {

using timeutil::Instant;

class DateParseTest : public ::testing::Test {
 protected:
  testing::ScopedTimeZone tz_{"Europe/Berlin"};
};

// Sunday, 10 March 2024, 14:00 winter time, with a fraction that relative
// phrases must keep.
constexpr std::string_view kNow = "2024-03-10T14:00:00.123456789+01:00";

struct Case {
  std::string text;
  std::string want;
  std::string now = std::string(kNow);
};

void expectParses(const Case& c) {
  const Instant now = timeutil::ParseRFC3339(c.now);
  try {
    const Instant got = Parse(c.text, now);
    EXPECT_EQ(timeutil::FormatRFC3339Nano(got), c.want) << "\"" << c.text << "\" at " << c.now;
    EXPECT_TRUE(got.zone().is_local()) << c.text;
    EXPECT_FALSE(got.has_monotonic()) << c.text;
  } catch (const Error& err) {
    ADD_FAILURE() << "\"" << c.text << "\": " << err.what();
  }
}

TEST_F(DateParseTest, Dates) {
  const Case cases[] = {
      {"2024-03-10", "2024-03-10T00:00:00+01:00"},
      {"2024-07-01", "2024-07-01T00:00:00+02:00"},
      {"  2024-3-5 ", "2024-03-05T00:00:00+01:00"},
      {"2024/03/05", "2024-03-05T00:00:00+01:00"},
      {"2024.03.05", "2024-03-05T00:00:00+01:00"},
      {"03/05/2024", "2024-03-05T00:00:00+01:00"},  // month first
      {"2024-02-29", "2024-02-29T00:00:00+01:00"},
      {"March 5, 2024", "2024-03-05T00:00:00+01:00"},
      {"mar 5 2023", "2023-03-05T00:00:00+01:00"},
      {"5 March 2024", "2024-03-05T00:00:00+01:00"},
      {"5th of march", "2024-03-05T00:00:00+01:00"},  // the current year
      {"Dec 24th", "2024-12-24T00:00:00+01:00"},
      {"SEPT 1", "2024-09-01T00:00:00+02:00"},
  };
  for (const Case& c : cases) expectParses(c);
}

// A date alone is the first instant of that date, also where a clock change
// skips its midnight: never the evening before. Now lies in the zone's
// summer, so that reading kNow's offset as local doesn't matter.
TEST_F(DateParseTest, DatesWhoseMidnightAClockChangeSkips) {
#ifdef _WIN32
  GTEST_SKIP() << "the zone rules here are the IANA database's; Windows has its own";
#endif
  struct ZoneCase {
    const char* zone;
    Case c;
  };
  const ZoneCase cases[] = {
      {"America/Santiago",
       {"2020-09-06", "2020-09-06T01:00:00-03:00", "2020-01-10T12:00:00-03:00"}},
      {"America/Havana", {"2020-03-08", "2020-03-08T01:00:00-04:00", "2020-07-10T12:00:00-04:00"}},
      {"America/Santiago",
       {"2020-09-07", "2020-09-07T00:00:00-03:00", "2020-01-10T12:00:00-03:00"}},
      // A date the zone skipped altogether begins where the next one does.
      {"Pacific/Apia", {"2011-12-30", "2011-12-31T00:00:00+14:00", "2012-01-10T12:00:00+14:00"}},
  };
  for (const ZoneCase& z : cases) {
    testing::ScopedTimeZone tz(z.zone);
    expectParses(z.c);
  }
}

TEST_F(DateParseTest, DatesWithTimes) {
  const Case cases[] = {
      {"2024-03-10 02:30:00 PM", "2024-03-10T14:30:00+01:00"},
      {"2024-03-10 02:30:00 pm", "2024-03-10T14:30:00+01:00"},
      {"2024-03-10 02:30:00 AM", "2024-03-10T02:30:00+01:00"},
      {"2024-03-10 12:00:00 AM", "2024-03-10T00:00:00+01:00"},
      {"2024-03-10 12:15:00 PM", "2024-03-10T12:15:00+01:00"},
      {"2024-03-10 2:30 p.m.", "2024-03-10T14:30:00+01:00"},
      {"2024-03-10 2pm", "2024-03-10T14:00:00+01:00"},
      {"2024-03-10 14:30", "2024-03-10T14:30:00+01:00"},
      {"2024-03-10 14:30:15.25", "2024-03-10T14:30:15.25+01:00"},
      {"2024-03-10T14:30:15", "2024-03-10T14:30:15+01:00"},
      {"2024-03-10 at 9:05", "2024-03-10T09:05:00+01:00"},
      {"March 10, 2024 2:30 PM", "2024-03-10T14:30:00+01:00"},
      {"10 march 2024, 14:30", "2024-03-10T14:30:00+01:00"},
      // A zone after the time: the same instant, shown in the local zone.
      {"2024-03-10T14:30:00Z", "2024-03-10T15:30:00+01:00"},
      {"2024-03-10 14:30 UTC", "2024-03-10T15:30:00+01:00"},
      {"2024-03-10T14:30:00+05:30", "2024-03-10T10:00:00+01:00"},
      {"2024-03-10 14:30 -0500", "2024-03-10T20:30:00+01:00"},
      // 02:30 doesn't exist on 31 March; it is read with the winter offset.
      {"2024-03-31 02:30", "2024-03-31T03:30:00+02:00"},
      {"2024-10-27 12:00", "2024-10-27T12:00:00+01:00"},
  };
  for (const Case& c : cases) expectParses(c);
}

TEST_F(DateParseTest, TimesOfDayAreToday) {
  const Case cases[] = {
      {"14:30", "2024-03-10T14:30:00+01:00"},
      {"9:05:07", "2024-03-10T09:05:07+01:00"},
      {"2pm", "2024-03-10T14:00:00+01:00"},
      {"2 PM", "2024-03-10T14:00:00+01:00"},
      {"12am", "2024-03-10T00:00:00+01:00"},
      {"11:59 p.m", "2024-03-10T23:59:00+01:00"},
      {"0:00", "2024-03-10T00:00:00+01:00"},
      {"at 17:30", "2024-03-10T17:30:00+01:00"},
      // 23:30 UTC on 10 March is already the 11th in Berlin.
      {"23:30Z", "2024-03-11T00:30:00+01:00"},
  };
  for (const Case& c : cases) expectParses(c);
}

TEST_F(DateParseTest, NamedDaysKeepTheClockTime) {
  const Case cases[] = {
      {"now", "2024-03-10T14:00:00.123456789+01:00"},
      {"Today", "2024-03-10T14:00:00.123456789+01:00"},
      {"yesterday", "2024-03-09T14:00:00.123456789+01:00"},
      {"tomorrow", "2024-03-11T14:00:00.123456789+01:00"},
      {"tomorrow at 9am", "2024-03-11T09:00:00+01:00"},
      {"yesterday 17:45", "2024-03-09T17:45:00+01:00"},
      {"9am tomorrow", "2024-03-11T09:00:00+01:00"},
      // Sunday 10 March: the nearest Friday before, the next Sunday after.
      {"last friday", "2024-03-08T14:00:00.123456789+01:00"},
      {"last sunday", "2024-03-03T14:00:00.123456789+01:00"},
      {"next sun", "2024-03-17T14:00:00.123456789+01:00"},
      {"next Monday", "2024-03-11T14:00:00.123456789+01:00"},
      {"last fri at 17:00", "2024-03-08T17:00:00+01:00"},
      // Across the spring change a calendar day keeps the clock time.
      {"yesterday", "2024-03-30T12:00:00+01:00", "2024-03-31T12:00:00+02:00"},
      {"tomorrow", "2024-10-28T12:00:00+01:00", "2024-10-27T12:00:00+01:00"},
  };
  for (const Case& c : cases) expectParses(c);
}

TEST_F(DateParseTest, RelativePhrases) {
  const Case cases[] = {
      {"20 mins ago", "2024-03-10T13:40:00.123456789+01:00"},
      {"20mins ago", "2024-03-10T13:40:00.123456789+01:00"},
      {"20 MINUTES AGO", "2024-03-10T13:40:00.123456789+01:00"},
      {"1 min ago", "2024-03-10T13:59:00.123456789+01:00"},
      {"90 secs ago", "2024-03-10T13:58:30.123456789+01:00"},
      {"30s ago", "2024-03-10T13:59:30.123456789+01:00"},
      {"an hour ago", "2024-03-10T13:00:00.123456789+01:00"},
      {"2 hrs ago", "2024-03-10T12:00:00.123456789+01:00"},
      {"in 2 hours", "2024-03-10T16:00:00.123456789+01:00"},
      {"in a minute", "2024-03-10T14:01:00.123456789+01:00"},
      {"1 hour and 20 minutes ago", "2024-03-10T12:40:00.123456789+01:00"},
      {"1h, 20m ago", "2024-03-10T12:40:00.123456789+01:00"},
      {"1d 2h ago", "2024-03-09T12:00:00.123456789+01:00"},
      {"3 days ago", "2024-03-07T14:00:00.123456789+01:00"},
      {"a week ago", "2024-03-03T14:00:00.123456789+01:00"},
      {"in 2 wks", "2024-03-24T14:00:00.123456789+01:00"},
      {"a month ago", "2024-02-10T14:00:00.123456789+01:00"},
      {"in 6 months", "2024-09-10T14:00:00.123456789+02:00"},
      {"1 year ago", "2023-03-10T14:00:00.123456789+01:00"},
      {"2 yrs ago", "2022-03-10T14:00:00.123456789+01:00"},
      {"last week", "2024-03-03T14:00:00.123456789+01:00"},
      {"next month", "2024-04-10T14:00:00.123456789+02:00"},
      {"last year", "2023-03-10T14:00:00.123456789+01:00"},
      // Hours are elapsed time, days calendar days: on the 23-hour day they differ.
      {"24 hours ago", "2024-03-30T11:00:00+01:00", "2024-03-31T12:00:00+02:00"},
      {"1 day ago", "2024-03-30T12:00:00+01:00", "2024-03-31T12:00:00+02:00"},
      {"3 hours ago", "2024-10-27T02:30:00+02:00", "2024-10-27T04:30:00+01:00"},
      // A day the target month lacks becomes its last day.
      {"1 month ago", "2024-02-29T10:00:00+01:00", "2024-03-31T10:00:00+02:00"},
      {"in 1 year", "2025-02-28T10:00:00+01:00", "2024-02-29T10:00:00+01:00"},
      {"13 months ago", "2023-02-28T10:00:00+01:00", "2024-03-31T10:00:00+02:00"},
  };
  for (const Case& c : cases) expectParses(c);
}

TEST_F(DateParseTest, UnreadableTextsNameTheText) {
  for (std::string_view text : {
           "",
           "   ",
           "foo",
           "2024",
           "2024-02-30",                    // no such day
           "2023-02-29",                    // not a leap year
           "2024-13-01",                    // no such month
           "0000-01-01",                    // before year 1
           "10000-01-01",                   // five-digit year
           "2024 - 03 - 10",                // blanks inside a date
           "2024-03/10",                    // mixed separators
           "2024-03-10junk",                // trailing words
           "2024-03-10 24:00",              // no such hour
           "14:60",                         // no such minute
           "14:30:60",                      // no such second
           "13 pm",                         // 12-hour clock beyond 12
           "0 am",                          //
           "14",                            // a bare number is no time
           "20 mins",                       // a span with no direction
           "in 20 mins ago",                //
           "20 fortnights ago",             // unknown unit
           "last funday",                   //
           "in 99999999999999999999 days",  // too many digits
           "in 3000000000 hours",           // overflows the nanoseconds
           "1 hour 3000000000 hours ago",   //
           "9999999999 years ago",          // leaves the calendar
           "in 8000 years",                 // past 9999
           "20 mins ago\xc3\xa9",           // non-ASCII
           "2024-03-10 14:30 +25:00",       // no such offset
       }) {
    EXPECT_ERROR(Parse(text, timeutil::ParseRFC3339(kNow)),
                 "failed to parse \"" + std::string(text) + "\": unknown format");
  }
}

TEST_F(DateParseTest, UnreadableTextCarriesTheInvalidCode) {
  try {
    (void)Parse("nonsense", Instant::Now());
    ADD_FAILURE() << "no error";
  } catch (const Error& err) {
    EXPECT_EQ(err.code(), Code::kInvalid);
  }
}

TEST_F(DateParseTest, FromStrReadsAgainstTheClock) {
  testing::FakeClock clock(timeutil::ParseRFC3339(kNow));
  const Instant got = FromStr("20 mins ago", clock);
  EXPECT_EQ(timeutil::FormatRFC3339Nano(got), "2024-03-10T13:40:00.123456789+01:00");
  EXPECT_FALSE(got.has_monotonic());
  EXPECT_EQ(timeutil::FormatRFC3339Nano(FromStr("2024-03-10", clock)), "2024-03-10T00:00:00+01:00");
  clock.Advance(std::chrono::hours(24));
  EXPECT_EQ(timeutil::FormatRFC3339Nano(FromStr("now", clock)),
            "2024-03-11T14:00:00.123456789+01:00");
}

TEST(DateParseUtcTest, LocalMeansUtc) {
  testing::ScopedTimeZone utc("UTC");
  const Instant now = timeutil::ParseRFC3339("2024-03-31T12:00:00.5Z");
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"2024-03-31", "2024-03-31T00:00:00Z"},
      {"2024-03-31 02:30", "2024-03-31T02:30:00Z"},  // no gap in UTC
      {"yesterday", "2024-03-30T12:00:00.5Z"},
      {"24 hours ago", "2024-03-30T12:00:00.5Z"},
      {"2024-03-31T14:00:00+02:00", "2024-03-31T12:00:00Z"},
  };
  for (const auto& [text, want] : cases) {
    EXPECT_EQ(timeutil::FormatRFC3339Nano(Parse(text, now)), want) << text;
  }
}

}  // namespace
}  // namespace pomly::dateparse
