// The session filter made from the filter flags, with a fake clock in
// Europe/Berlin (set by the fixtures) and in UTC.
#include "config/filter.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "internal/errors/error.h"
#include "internal/testing/fake_clock.h"
#include "internal/testing/test_util.h"
#include "internal/timeutil/instant.h"
#include "internal/ui/output.h"

namespace pomly::config {
namespace {

using timeutil::Instant;

// Day bounds, and dates typed without an offset, are worked out in the process's local zone, so
// the expected texts ending in +01:00 and +02:00 hold only while this member is alive. It is made
// before each test body and undone after it.
class FilterTest : public ::testing::Test {
 protected:
  testing::ScopedTimeZone tz_{"Europe/Berlin"};
};

class FilterFailureTest : public ::testing::Test {
 protected:
  testing::ScopedTimeZone tz_{"Europe/Berlin"};
};

// Sunday, 10 March 2024, 14:00 winter time.
constexpr std::string_view kNow = "2024-03-10T14:00:00+01:00";

// One row of the range table: the flags, then both bounds as RFC 3339 text. The rows name only the
// flags they use, and the rest stay empty, which means not given.
struct RangeCase {
  const char* name;
  FilterFlags flags;
  std::string start;
  std::string end;
  // Comes last with a default so that a row can leave it out and run at kNow. The rows about clock
  // changes give their own moment.
  std::string now = std::string(kNow);
};

// Bounds are compared as text, so a right instant shown with the wrong offset fails too.
std::string rfc(const Instant& t) { return timeutil::FormatRFC3339Nano(t); }

// Covers both routes through SetFilterConfig: a period, which sets both bounds and returns early,
// and start with or without end. The early return also skips the check for a missing start, which
// lets all-time begin in year 1.
TEST_F(FilterTest, Ranges) {
  // At 14:00 on 10 March, 7days means today and the six days before it, hence 4 March. A start
  // equal to now isn't before now, so its end is the end of the day rather than now. The gap is
  // cut to whole seconds towards zero: an end 0.999999999 s early gives -999999999 / 1000000000 =
  // 0, which isn't negative and passes. Around a clock change days must be counted by calendar:
  // six times 24 hours before 1 April 00:00 +02:00 is 25 March 23:00 +01:00, a day too early for
  // the expected 26 March.
  const RangeCase cases[] = {
      {"period 7days",
       {.period = "7days"},
       "2024-03-04T00:00:00+01:00",
       "2024-03-10T23:59:59+01:00"},
      {"period yesterday",
       {.period = "yesterday"},
       "2024-03-09T00:00:00+01:00",
       "2024-03-09T23:59:59+01:00"},
      {"period all-time",
       {.period = "all-time"},
       "0001-01-01T00:00:00Z",
       "2024-03-10T23:59:59+01:00"},
      {"period in blanks",
       {.period = " \t today \n"},
       "2024-03-10T00:00:00+01:00",
       "2024-03-10T23:59:59+01:00"},
      {"period in no-break spaces",
       {.period = "\xc2\xa0today\xe3\x80\x80"},
       "2024-03-10T00:00:00+01:00",
       "2024-03-10T23:59:59+01:00"},
      {"a period wins over start and end, which are not even read",
       {.start = "nonsense", .end = "2020-01-01", .period = "today"},
       "2024-03-10T00:00:00+01:00",
       "2024-03-10T23:59:59+01:00"},
      {"start alone ends now",
       {.start = "2024-03-01"},
       "2024-03-01T00:00:00+01:00",
       "2024-03-10T14:00:00+01:00"},
      {"a future start ends with its day",
       {.start = "tomorrow"},
       "2024-03-11T14:00:00+01:00",
       "2024-03-11T23:59:59+01:00"},
      {"a start at now ends with its day",
       {.start = "now"},
       "2024-03-10T14:00:00+01:00",
       "2024-03-10T23:59:59+01:00"},
      {"start and end",
       {.start = "2024-03-01", .end = "2024-03-05 02:30:00 PM"},
       "2024-03-01T00:00:00+01:00",
       "2024-03-05T14:30:00+01:00"},
      {"relative start and end",
       {.start = "2 days ago", .end = "20 mins ago"},
       "2024-03-08T14:00:00+01:00",
       "2024-03-10T13:40:00+01:00"},
      {"an end replaces the end of a future start's day",
       {.start = "tomorrow", .end = "in 3 days"},
       "2024-03-11T14:00:00+01:00",
       "2024-03-13T14:00:00+01:00"},
      {"start equal to end",
       {.start = "2024-03-05", .end = "2024-03-05"},
       "2024-03-05T00:00:00+01:00",
       "2024-03-05T00:00:00+01:00"},
      {"an end less than a second before the start passes",
       {.start = "2024-03-05 10:00:00.5", .end = "2024-03-05 10:00:00"},
       "2024-03-05T10:00:00.5+01:00",
       "2024-03-05T10:00:00+01:00"},
      {"an end 0.999999999 s before the start passes",
       {.start = "2024-03-05 10:00:00.999999999", .end = "2024-03-05 10:00:00"},
       "2024-03-05T10:00:00.999999999+01:00",
       "2024-03-05T10:00:00+01:00"},
      // Seven whole calendar days when the week contains the spring change
      // (31 March, 02:00 -> 03:00) or the autumn one (27 October, 03:00 -> 02:00).
      {"7days just after the spring change",
       {.period = "7days"},
       "2024-03-25T00:00:00+01:00",
       "2024-03-31T23:59:59+02:00",
       "2024-03-31T03:00:01+02:00"},
      {"7days the day after the spring change",
       {.period = "7days"},
       "2024-03-26T00:00:00+01:00",
       "2024-04-01T23:59:59+02:00",
       "2024-04-01T00:00:00+02:00"},
      {"7days just after the autumn change",
       {.period = "7days"},
       "2024-10-21T00:00:00+02:00",
       "2024-10-27T23:59:59+01:00",
       "2024-10-27T02:00:01+01:00"},
      {"yesterday after the autumn change: a 25-hour day",
       {.period = "yesterday"},
       "2024-10-27T00:00:00+02:00",
       "2024-10-27T23:59:59+01:00",
       "2024-10-28T09:00:00+01:00"},
      {"a start across the spring change keeps whole days",
       {.start = "yesterday"},
       "2024-03-30T12:00:00+01:00",
       "2024-03-31T12:00:00+02:00",
       "2024-03-31T12:00:00+02:00"},
  };
  for (const RangeCase& c : cases) {
    // A fresh clock for each row, since the rows differ in their moment.
    testing::FakeClock clock(timeutil::ParseRFC3339(c.now));
    // An unexpected Error is caught here so that it is reported under the row's name and the
    // remaining rows still run.
    try {
      const FilterConfig filter = SetFilterConfig(c.flags, clock);
      EXPECT_EQ(rfc(filter.start_time), c.start) << c.name;
      EXPECT_EQ(rfc(filter.end_time), c.end) << c.name;
      // The clock's reading is stripped before anything is derived from it. This matters most
      // where now itself becomes the end, as in the row with a start alone.
      EXPECT_FALSE(filter.start_time.has_monotonic()) << c.name;
      EXPECT_FALSE(filter.end_time.has_monotonic()) << c.name;
      // None of the rows gives a tag, and an empty tag text must leave the list absent rather than
      // present and empty.
      EXPECT_EQ(filter.tags, std::nullopt) << c.name;
    } catch (const Error& err) {
      ADD_FAILURE() << c.name << ": " << err.what();
    }
  }
}

// The rows also fix the order of the checks: the period first, then reading start, reading end,
// the missing start, and last the order of the bounds. A change of that order changes which
// message the user sees when several flags are bad.
TEST_F(FilterTest, Errors) {
  struct ErrorCase {
    const char* name;
    FilterFlags flags;
    std::string error;
  };
  // Period names match exactly, so neither "Today" nor "7 days" is accepted, and a good start
  // doesn't rescue them. A period of blanks is trimmed to nothing and counts as not given, which
  // leads on to the missing start. An end one whole second early gives -1 and is refused, in
  // contrast to the fractions that pass in Ranges. With "in 2 hours" and "now" the gap is 14:00 -
  // 16:00, or -7200 seconds.
  const ErrorCase cases[] = {
      {"period in the wrong case", {.period = "Today"}, "please provide a valid time period"},
      {"unknown period", {.period = "week"}, "please provide a valid time period"},
      {"unknown period beside a good start",
       {.start = "2024-03-01", .period = "7 days"},
       "please provide a valid time period"},
      {"nothing given", {}, "please provide a valid start date"},
      {"blank period and nothing else", {.period = "  "}, "please provide a valid start date"},
      {"only an end", {.end = "2024-03-01"}, "please provide a valid start date"},
      {"only tags", {.tag = "a"}, "please provide a valid start date"},
      {"an unreadable end is reported before the missing start",
       {.end = "whenever"},
       "failed to parse \"whenever\": unknown format"},
      {"unreadable start",
       {.start = "the other day"},
       "failed to parse \"the other day\": unknown format"},
      {"unreadable end",
       {.start = "2024-03-01", .end = "2024-02-30"},
       "failed to parse \"2024-02-30\": unknown format"},
      {"end a whole second before start",
       {.start = "2024-03-05 10:00:01", .end = "2024-03-05 10:00:00"},
       "the start time must be earlier than the end time"},
      {"end a day before start",
       {.start = "2024-03-05", .end = "2024-03-04"},
       "the start time must be earlier than the end time"},
      {"start after now and end now",
       {.start = "in 2 hours", .end = "now"},
       "the start time must be earlier than the end time"},
  };
  testing::FakeClock clock(timeutil::ParseRFC3339(kNow));
  for (const ErrorCase& c : cases) {
    // Adds the row's name to a failure, which the macro's arguments alone wouldn't show.
    SCOPED_TRACE(c.name);
    EXPECT_ERROR(SetFilterConfig(c.flags, clock), c.error);
  }
}

// Neither blanks nor empty pieces may be dropped, as the filter asks for ParseTags with kKeep.
TEST_F(FilterTest, TagsAreSplitAtEveryCommaAndKeptAsTyped) {
  struct TagCase {
    std::string text;
    std::vector<std::string> tags;
  };
  // Each comma makes one more piece: the three commas of "a,,b," give four tags, two of them
  // empty, and a lone comma gives two empty ones.
  const TagCase cases[] = {
      {"a", {"a"}},          {"a,b", {"a", "b"}},
      {"a, b", {"a", " b"}}, {"a,,b,", {"a", "", "b", ""}},
      {",", {"", ""}},       {" Deep Work ", {" Deep Work "}},
  };
  testing::FakeClock clock(timeutil::ParseRFC3339(kNow));
  for (const TagCase& c : cases) {
    // Tags are the same whether the range comes from a period or a start.
    for (const FilterFlags& flags : {FilterFlags{.period = "today", .tag = c.text},
                                     FilterFlags{.start = "2024-03-01", .tag = c.text}}) {
      // The tags are parsed before the period is looked at. If that moved below the period's early
      // return, the first of the two flag sets would lose its tags.
      const FilterConfig filter = SetFilterConfig(flags, clock);
      // Must be fatal, since the next line dereferences the optional.
      ASSERT_TRUE(filter.tags.has_value()) << c.text;
      EXPECT_EQ(*filter.tags, c.tags) << "\"" << c.text << "\"";
    }
  }
}

// Relative phrases and the default end both come from one reading per call. One hour before 14:00
// is 13:00; after the clock moves by 30 minutes the same flags give 13:30, with 14:30 as the end.
TEST_F(FilterTest, EachCallReadsTheClockAfresh) {
  testing::FakeClock clock(timeutil::ParseRFC3339(kNow));
  const FilterFlags flags{.start = "1 hour ago"};
  const FilterConfig first = SetFilterConfig(flags, clock);
  clock.Advance(std::chrono::minutes(30));
  const FilterConfig second = SetFilterConfig(flags, clock);
  // Checked only after the second call, so it also shows that the first result is left alone by
  // later ones.
  EXPECT_EQ(rfc(first.start_time), "2024-03-10T13:00:00+01:00");
  EXPECT_EQ(rfc(second.start_time), "2024-03-10T13:30:00+01:00");
  EXPECT_EQ(rfc(second.end_time), "2024-03-10T14:30:00+01:00");
}

// Without a failure Filter hands on what SetFilterConfig made, tags included.
TEST_F(FilterTest, FilterReturnsAGoodFilter) {
  testing::FakeClock clock(timeutil::ParseRFC3339(kNow));
  const FilterConfig filter = Filter({.period = "today", .tag = "x"}, clock);
  EXPECT_EQ(rfc(filter.start_time), "2024-03-10T00:00:00+01:00");
  EXPECT_EQ(filter.tags, std::vector<std::string>{"x"});
}

// A plain TEST, because the fixtures would set Berlin time. Here 31 March is an ordinary day of 24
// hours, and the bounds must end in Z.
TEST(FilterUtcTest, DaysAreUtcDays) {
  // Has to be set before the first filter is built, as the day bounds depend on it.
  testing::ScopedTimeZone utc("UTC");
  testing::FakeClock clock(timeutil::ParseRFC3339("2024-03-31T00:30:00Z"));
  const FilterConfig week = SetFilterConfig({.period = "7days"}, clock);
  EXPECT_EQ(rfc(week.start_time), "2024-03-25T00:00:00Z");
  EXPECT_EQ(rfc(week.end_time), "2024-03-31T23:59:59Z");
  // The start is 01:30, later than the clock's 00:30, so the end is the close of that same UTC
  // day.
  const FilterConfig future = SetFilterConfig({.start = "in 1 hour"}, clock);
  EXPECT_EQ(rfc(future.end_time), "2024-03-31T23:59:59Z");
}

// A bad filter ends the run: Fatal with the message, status 1, no log record.
TEST_F(FilterFailureTest, FilterEndsTheRunWithTheMessage) {
  testing::FakeClock clock(timeutil::ParseRFC3339(kNow));
  // One row for each message SetFilterConfig throws itself, and one for a message passed on from
  // the date reader.
  const std::pair<FilterFlags, std::string> cases[] = {
      {{.period = "week"}, "please provide a valid time period"},
      {{}, "please provide a valid start date"},
      {{.start = "2024-03-05", .end = "2024-03-04"},
       "the start time must be earlier than the end time"},
      {{.start = "soon"}, "failed to parse \"soon\": unknown format"},
  };
  for (const auto& [flags, message] : cases) {
    // Only Fatal is caught: an Error that Filter let through unchanged would leave the loop and
    // fail the test.
    try {
      (void)Filter(flags, clock);
      // Reached only when Filter returned normally, which would otherwise go unnoticed.
      ADD_FAILURE() << "no Fatal for " << message;
    } catch (const Fatal& f) {
      EXPECT_EQ(f.what(), message);
      EXPECT_EQ(f.status(), 1);
      EXPECT_FALSE(f.logged());
    }
  }
}

}  // namespace
}  // namespace pomly::config
