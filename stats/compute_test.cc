// Compute on small hand-made cases: where exact lengths and where
// minute steps are credited, the period's bounds, DST days in Berlin, other
// zones' offsets, tags, counts, averages and the last day's stretches.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include "internal/testing/fake_clock.h"
#include "internal/timeutil/calendar.h"
#include "stats/stats.h"

namespace pomly::stats {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;
using timeutil::Duration;
using timeutil::Instant;
using Tags = std::optional<std::vector<std::string>>;

Instant at(std::string_view text) { return timeutil::ParseRFC3339(text); }

models::Session session(std::vector<std::pair<std::string_view, std::string_view>> stretches,
                        Tags tags = std::vector<std::string>{"work"}, bool completed = true) {
  models::Session s;
  for (const auto& [from, to] : stretches) s.timeline.push_back({at(from), at(to)});
  s.start_time = s.timeline.empty() ? Instant() : s.timeline.front().start_time;
  s.end_time = s.timeline.empty() ? Instant() : s.timeline.back().end_time;
  s.tags = std::move(tags);
  s.completed = completed;
  return s;
}

Report compute(std::string_view start, std::string_view end,
               const std::vector<models::Session>& list) {
  ReportOptions options;
  options.filter.start_time = start.empty() ? Instant() : at(start);
  options.filter.end_time = at(end);
  return Compute(list, options);
}

// The keys of one stretch in every table, with what each got.
struct Credit {
  std::string hourly, daily, weekday, weekly, monthly, yearly;
  Duration d;
};

void expectCredits(const Report& st, const std::vector<Credit>& credits) {
  Aggregates want;
  // The untouched keys of the pre-filled tables stay at zero.
  want.hourly = st.aggregates.hourly;
  want.daily = st.aggregates.daily;
  want.weekday = st.aggregates.weekday;
  for (auto* table : {&want.hourly, &want.daily, &want.weekday}) {
    for (auto& [key, d] : *table) d = Duration(0);
  }
  for (const Credit& c : credits) {
    want.hourly[c.hourly] += c.d;
    want.daily[c.daily] += c.d;
    want.weekday[c.weekday] += c.d;
    want.weekly[c.weekly] += c.d;
    want.monthly[c.monthly] += c.d;
    want.yearly[c.yearly] += c.d;
  }
  EXPECT_EQ(st.aggregates.hourly, want.hourly);
  EXPECT_EQ(st.aggregates.daily, want.daily);
  EXPECT_EQ(st.aggregates.weekday, want.weekday);
  EXPECT_EQ(st.aggregates.weekly, want.weekly);
  EXPECT_EQ(st.aggregates.monthly, want.monthly);
  EXPECT_EQ(st.aggregates.yearly, want.yearly);
}

class ComputeTest : public ::testing::Test {
 protected:
  ::pomly::testing::ScopedTimeZone tz_{"Europe/Berlin"};
};

constexpr std::string_view kWeekStart = "2024-03-04T00:00:00+01:00";
constexpr std::string_view kWeekEnd = "2024-03-10T23:59:59+01:00";

TEST_F(ComputeTest, AStretchWithinOneHourIsCreditedExactly) {
  const Report st =
      compute(kWeekStart, kWeekEnd,
              {session({{"2024-03-05T10:00:00+01:00", "2024-03-05T10:25:00+01:00"}})});
  EXPECT_EQ(st.summary.total_time, minutes(25));
  expectCredits(st, {{"10:00", "2024-03-05", "Tuesday", "2024-W10", "March", "2024", minutes(25)}});
  // Every date of the period is there, at zero where nothing was worked.
  EXPECT_EQ(st.aggregates.daily.size(), 7u);
  EXPECT_EQ(st.aggregates.daily.begin()->first, "2024-03-04");
  EXPECT_EQ(st.aggregates.daily.rbegin()->first, "2024-03-10");
}

TEST_F(ComputeTest, AStretchOnAPeriodBoundCountsWholeMinuteSteps) {
  // Starting exactly at the period's start is not "inside": the steps 10:00:30,
  // 10:01:30, ..., 10:24:30 count a full minute each, the last one too.
  const Report st =
      compute("2024-03-05T10:00:30+01:00", kWeekEnd,
              {session({{"2024-03-05T10:00:30+01:00", "2024-03-05T10:25:00+01:00"}})});
  EXPECT_EQ(st.summary.total_time, minutes(25));
  expectCredits(st, {{"10:00", "2024-03-05", "Tuesday", "2024-W10", "March", "2024", minutes(25)}});
}

TEST_F(ComputeTest, StepsAtAndAfterThePeriodsEnd) {
  // The step that starts exactly at the end counts; the next one stops.
  const Report st =
      compute(kWeekStart, "2024-03-05T10:10:00+01:00",
              {session({{"2024-03-05T10:00:00+01:00", "2024-03-05T10:30:00+01:00"}})});
  EXPECT_EQ(st.summary.total_time, minutes(11));
  expectCredits(st, {{"10:00", "2024-03-05", "Tuesday", "2024-W10", "March", "2024", minutes(11)}});

  // Steps before the start count nothing; from the start on they do.
  const Report late =
      compute("2024-03-05T10:20:00+01:00", kWeekEnd,
              {session({{"2024-03-05T10:00:00+01:00", "2024-03-05T10:30:00+01:00"}})});
  EXPECT_EQ(late.summary.total_time, minutes(10));

  // A step after the end ends the session's count: a later stretch inside the
  // period (out of order) adds nothing to the total, but does to the tables.
  const Report stop =
      compute(kWeekStart, "2024-03-05T10:10:00+01:00",
              {session({{"2024-03-05T10:05:00+01:00", "2024-03-05T10:30:00+01:00"},
                        {"2024-03-05T09:50:00+01:00", "2024-03-05T09:55:00+01:00"}})});
  EXPECT_EQ(stop.summary.total_time, minutes(6));
  EXPECT_EQ(stop.aggregates.hourly.at("09:00"), minutes(5));
  EXPECT_EQ(stop.aggregates.hourly.at("10:00"), minutes(6));
}

TEST_F(ComputeTest, StretchesAcrossUnitBoundaries) {
  struct Case {
    std::string_view name, from, to;
    std::vector<Credit> credits;
  };
  const Case cases[] = {
      {"midnight",
       "2024-03-05T23:50:00+01:00",
       "2024-03-06T00:20:00+01:00",
       {{"23:00", "2024-03-05", "Tuesday", "2024-W10", "March", "2024", minutes(10)},
        {"00:00", "2024-03-06", "Wednesday", "2024-W10", "March", "2024", minutes(20)}}},
      {"month",
       "2024-01-31T23:50:00+01:00",
       "2024-02-01T00:20:00+01:00",
       {{"23:00", "2024-01-31", "Wednesday", "2024-W5", "January", "2024", minutes(10)},
        {"00:00", "2024-02-01", "Thursday", "2024-W5", "February", "2024", minutes(20)}}},
      {"year and ISO week",
       "2023-12-31T23:50:00+01:00",
       "2024-01-01T00:20:00+01:00",
       {{"23:00", "2023-12-31", "Sunday", "2023-W52", "December", "2023", minutes(10)},
        {"00:00", "2024-01-01", "Monday", "2024-W1", "January", "2024", minutes(20)}}},
      // Into summer time: the hour from 02:00 doesn't exist.
      {"spring forward",
       "2024-03-31T01:50:00+01:00",
       "2024-03-31T03:10:00+02:00",
       {{"01:00", "2024-03-31", "Sunday", "2024-W13", "March", "2024", minutes(10)},
        {"03:00", "2024-03-31", "Sunday", "2024-W13", "March", "2024", minutes(10)}}},
      // Back to winter time: both halves lie in an hour 02, so the hour is
      // "the same" and the stretch's exact 20 minutes go there.
      {"fall back",
       "2024-10-27T02:50:00+02:00",
       "2024-10-27T02:10:00+01:00",
       {{"02:00", "2024-10-27", "Sunday", "2024-W43", "October", "2024", minutes(20)}}},
      // Stored under another zone's offset: its fields are read there.
      {"another zone",
       "2024-03-05T23:30:00-05:00",
       "2024-03-05T23:55:00-05:00",
       {{"23:00", "2024-03-05", "Tuesday", "2024-W10", "March", "2024", minutes(25)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Report st = compute("2023-12-01T00:00:00+01:00", "2024-12-31T23:59:59+01:00",
                              {session({{c.from, c.to}})});
    expectCredits(st, c.credits);
  }
}

TEST_F(ComputeTest, OnlyTheKeyFieldItselfIsCompared) {
  // From the 5th of January to the 5th of February at the same hour: "the
  // same day" and "the same hour", so those tables get the exact length under
  // the start's keys, while the months are walked minute by minute.
  const Report st =
      compute("2023-12-01T00:00:00+01:00", "2024-12-31T23:59:59+01:00",
              {session({{"2024-01-05T10:00:00+01:00", "2024-02-05T10:30:00+01:00"}})});
  const Duration exact = minutes(31 * 24 * 60 + 30);
  EXPECT_EQ(st.aggregates.daily.at("2024-01-05"), exact);
  EXPECT_EQ(st.aggregates.daily.at("2024-01-06"), Duration(0));
  EXPECT_EQ(st.aggregates.hourly.at("10:00"), exact);
  EXPECT_EQ(st.aggregates.yearly.at("2024"), exact);
  EXPECT_EQ(st.aggregates.monthly.at("January"), minutes((26 * 24 + 14) * 60));
  EXPECT_EQ(st.aggregates.monthly.at("February"), minutes((4 * 24 + 10) * 60 + 30));
  // Friday to Monday: walked, a whole day per weekday in between.
  EXPECT_EQ(st.aggregates.weekday.at("Saturday"), minutes(5 * 24 * 60));
}

TEST_F(ComputeTest, TagsCountsAndAverages) {
  const Report st = compute(
      "2024-03-05T00:00:00+01:00", "2024-03-06T23:59:59+01:00",
      {
          session({{"2024-03-05T09:00:00+01:00", "2024-03-05T09:25:00+01:00"}},
                  std::vector<std::string>{"work", "reading"}),
          session({{"2024-03-05T10:00:00+01:00", "2024-03-05T10:10:00+01:00"}}, std::nullopt),
          session({{"2024-03-05T11:00:00+01:00", "2024-03-05T11:05:00+01:00"}},
                  std::vector<std::string>{}, false),
          session({{"2024-03-06T09:00:00+01:00", "2024-03-06T09:01:00+01:00"}},
                  std::vector<std::string>{"x", "x"}),
          // Outside the period (from the scan's session before the range):
          // nothing to credit, but it still counts as abandoned.
          session({{"2024-03-04T09:00:00+01:00", "2024-03-04T09:25:00+01:00"}},
                  std::vector<std::string>{"old"}, false),
      });
  const Table want = {{"work", minutes(25)},
                      {"reading", minutes(25)},
                      {"uncategorized", minutes(15)},
                      {"x", minutes(2)},
                      {"old", Duration(0)}};
  EXPECT_EQ(st.summary.tags, want);
  EXPECT_EQ(st.summary.total_time, minutes(41));
  EXPECT_EQ(st.summary.completed, 3);
  EXPECT_EQ(st.summary.abandoned, 2);
  // Two days: 20.5 minutes a day, 1.5 completed rounds to 2, 1 abandoned.
  EXPECT_EQ(st.summary.avg_time, minutes(20) + seconds(30));
  EXPECT_EQ(st.summary.avg_completed, 2);
  EXPECT_EQ(st.summary.avg_abandoned, 1);
}

TEST_F(ComputeTest, DaysOfTwentyThreeAndTwentyFiveHours) {
  struct Case {
    std::string_view start, end;
    std::vector<std::string> dates;
  };
  const Case cases[] = {
      {"2024-03-31T00:00:00+01:00", "2024-03-31T23:59:59+02:00", {"2024-03-31"}},
      {"2024-10-27T00:00:00+02:00", "2024-10-27T23:59:59+01:00", {"2024-10-27"}},
      {"2024-03-30T00:00:00+01:00",
       "2024-04-01T23:59:59+02:00",
       {"2024-03-30", "2024-03-31", "2024-04-01"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    const Report st =
        compute(c.start, c.end,
                {session({{"2024-03-31T09:00:00+02:00", "2024-03-31T10:00:00+02:00"}}),
                 session({{"2024-10-27T09:00:00+01:00", "2024-10-27T10:00:00+01:00"}})});
    std::vector<std::string> dates;
    for (const auto& [date, d] : st.aggregates.daily) dates.push_back(date);
    EXPECT_EQ(dates, c.dates);
    // A single day counts as one, so the averages are the totals (the
    // 23-hour day included, whose length rounds to no whole day).
    if (c.dates.size() == 1) {
      EXPECT_EQ(st.summary.avg_time, st.summary.total_time);
      EXPECT_EQ(st.summary.avg_completed, st.summary.completed);
    }
  }
}

// Runs fn on a thread of its own and fails when it doesn't finish within a
// generous deadline. A day walk that never ends must fail the test, not hang
// the suite, so the process ends there (the thread can't be stopped).
template <typename Fn>
void withDeadline(const std::string& what, Fn fn) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  std::thread([done, fn] {
    fn();
    done->set_value();
  }).detach();
  if (finished.wait_for(std::chrono::seconds(60)) == std::future_status::timeout) {
    ADD_FAILURE() << what << ": still running after a minute";
    std::fflush(nullptr);
    std::_Exit(1);
  }
}

// Zones that moved across the date line skipped a whole date: a period over
// it lists the dates around it and not the missing one (the day walk once
// found the missing date's midnight back at the one before and never ended).
// Where a clock change skips a midnight, the date is still listed once.
TEST_F(ComputeTest, DatesTheZoneSkippedHaveNoEntry) {
#ifdef _WIN32
  GTEST_SKIP() << "the zone rules here are the IANA database's; Windows has its own";
#endif
  struct Case {
    const char* zone;
    timeutil::Civil first;  // year, month, day of the period's first and last dates
    timeutil::Civil last;
    std::vector<std::string> dates;
  };
  const auto day = [](int y, int m, int d) {
    return timeutil::Civil{.year = y, .month = m, .day = d};
  };
  const Case cases[] = {
      {"Pacific/Apia", day(2011, 12, 29), day(2011, 12, 31), {"2011-12-29", "2011-12-31"}},
      {"Pacific/Fakaofo", day(2011, 12, 29), day(2011, 12, 31), {"2011-12-29", "2011-12-31"}},
      {"Pacific/Kanton", day(1994, 12, 30), day(1995, 1, 1), {"1994-12-30", "1995-01-01"}},
      {"Pacific/Kiritimati", day(1994, 12, 30), day(1995, 1, 1), {"1994-12-30", "1995-01-01"}},
      {"Pacific/Kwajalein", day(1993, 8, 20), day(1993, 8, 22), {"1993-08-20", "1993-08-22"}},
      {"Asia/Manila", day(1844, 12, 30), day(1845, 1, 1), {"1844-12-30", "1845-01-01"}},
      // The period starts on the skipped date itself.
      {"Pacific/Apia", day(2011, 12, 30), day(2012, 1, 1), {"2011-12-31", "2012-01-01"}},
      // 2020-09-06 begins at 01:00-03:00; 09-05 is not part of the period.
      {"America/Santiago", day(2020, 9, 6), day(2020, 9, 7), {"2020-09-06", "2020-09-07"}},
  };
  for (const Case& c : cases) {
    const std::string where =
        fmt::format("{} {}-{:02}-{:02}", c.zone, c.first.year, c.first.month, c.first.day);
    ::pomly::testing::ScopedTimeZone tz(c.zone);
    ReportOptions options;
    options.filter.start_time =
        timeutil::DateStart(c.first.year, c.first.month, c.first.day, timeutil::Zone::Local());
    options.filter.end_time = timeutil::RoundToEnd(
        timeutil::DateStart(c.last.year, c.last.month, c.last.day, timeutil::Zone::Local()));
    // Two hours from 23:00 on the first date, into the next date there is.
    const Instant s = options.filter.start_time.Add(std::chrono::hours(23));
    models::Session one;
    one.start_time = s;
    one.end_time = s.Add(std::chrono::hours(2));
    one.timeline = {{one.start_time, one.end_time}};
    Report st;
    withDeadline(where, [&] { st = Compute({one}, options); });
    std::vector<std::string> dates;
    for (const auto& [date, d] : st.aggregates.daily) dates.push_back(date);
    EXPECT_EQ(dates, c.dates) << where;
    EXPECT_EQ(st.summary.total_time, std::chrono::hours(2)) << where;
  }
}

TEST_F(ComputeTest, AllTimeStartsAtTheFirstSessionsDay) {
  const Report st =
      compute("", "2024-03-10T23:59:59+01:00",
              {session({{"2024-03-05T09:30:00-05:00", "2024-03-05T09:55:00-05:00"}}),
               session({{"2024-03-08T09:00:00+01:00", "2024-03-08T09:25:00+01:00"}})});
  // Midnight of the first session's day in that session's own zone.
  EXPECT_EQ(timeutil::FormatRFC3339Nano(st.start_time), "2024-03-05T00:00:00-05:00");
  EXPECT_EQ(st.aggregates.daily.begin()->first, "2024-03-05");
  EXPECT_EQ(st.summary.total_time, minutes(50));

  // Without sessions, just the period's last day.
  const Report empty = compute("", "2024-03-10T23:59:59+01:00", {});
  EXPECT_EQ(timeutil::FormatRFC3339Nano(empty.start_time), "2024-03-10T00:00:00+01:00");
  EXPECT_EQ(empty.aggregates.daily.size(), 1u);
  EXPECT_EQ(empty.summary.avg_time, Duration(0));
}

// Within the history (the page's report), the daily table lists dates
// without time only from the first stored session's date up to today,
// whatever the period: one reaching back to 1971 or on to 9999 lists the
// history, not millions of empty dates. The period's own bounds and the
// averages over its length stay as they were.
TEST_F(ComputeTest, EmptyDatesOnlyFromTheFirstSessionToToday) {
  const ::pomly::testing::FakeClock today(at("2024-03-10T14:00:00+01:00"));
  const Instant first = at("2024-03-06T09:00:00+01:00");
  struct Case {
    std::string_view start, end;
    std::optional<Instant> first_session;
    const timeutil::Clock* clock;
    std::string_view from, to;  // the first and last dates listed
    size_t count;
  };
  const Case cases[] = {
      {kWeekStart, kWeekEnd, first, &today, "2024-03-06", "2024-03-10", 5},
      {"1971-01-01T00:00:00+01:00", "9999-12-31T23:59:59+01:00", first, &today, "2024-03-06",
       "2024-03-10", 5},
      {kWeekStart, "2024-03-08T23:59:59+01:00", first, &today, "2024-03-06", "2024-03-08", 3},
      // A store without sessions, or no clock: no bound on that side.
      {kWeekStart, "2024-03-31T23:59:59+02:00", std::nullopt, &today, "2024-03-04", "2024-03-10",
       7},
      {kWeekStart, kWeekEnd, first, nullptr, "2024-03-06", "2024-03-10", 5},
      {"2024-03-01T00:00:00+01:00", "2024-03-31T23:59:59+02:00", std::nullopt, nullptr,
       "2024-03-01", "2024-03-31", 31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} .. {}", c.start, c.end));
    ReportOptions options;
    options.filter.start_time = at(c.start);
    options.filter.end_time = at(c.end);
    options.within_history = true;
    options.clock = c.clock;
    const Report st =
        Compute({session({{"2024-03-07T10:00:00+01:00", "2024-03-07T10:25:00+01:00"}})}, options,
                c.first_session);
    ASSERT_EQ(st.aggregates.daily.size(), c.count);
    EXPECT_EQ(st.aggregates.daily.begin()->first, c.from);
    EXPECT_EQ(st.aggregates.daily.rbegin()->first, c.to);
    EXPECT_EQ(st.aggregates.daily.at("2024-03-07"), minutes(25));
    EXPECT_EQ(timeutil::FormatRFC3339(st.start_time), c.start);
    EXPECT_EQ(timeutil::FormatRFC3339(st.end_time), c.end);
  }
  // Without it (stats --json), every date of the period is listed.
  ReportOptions options;
  options.filter.start_time = at(kWeekStart);
  options.filter.end_time = at(kWeekEnd);
  const ::pomly::testing::FakeClock before(at("2024-03-05T14:00:00+01:00"));
  options.clock = &before;
  const Report all = Compute({}, options, at("2024-03-06T09:00:00+01:00"));
  EXPECT_EQ(all.aggregates.daily.size(), 7u);
}

TEST_F(ComputeTest, NoSessions) {
  const Report st = compute(kWeekStart, kWeekEnd, {});
  EXPECT_EQ(st.aggregates.hourly.size(), 24u);
  EXPECT_EQ(st.aggregates.weekday.size(), 7u);
  EXPECT_EQ(st.aggregates.daily.size(), 7u);
  for (const Table* t : {&st.aggregates.hourly, &st.aggregates.weekday, &st.aggregates.daily}) {
    for (const auto& [key, d] : *t) EXPECT_EQ(d, Duration(0)) << key;
  }
  EXPECT_TRUE(st.aggregates.weekly.empty());
  EXPECT_TRUE(st.aggregates.monthly.empty());
  EXPECT_TRUE(st.aggregates.yearly.empty());
  EXPECT_TRUE(st.summary.tags.empty());
  EXPECT_TRUE(st.last_day_timeline.empty());
  EXPECT_EQ(st.summary.total_time, Duration(0));
}

TEST_F(ComputeTest, LastDayStretches) {
  const Report st = compute(
      kWeekStart, kWeekEnd,
      {
          session({{"2024-03-09T20:00:00+01:00", "2024-03-09T20:25:00+01:00"}}),  // day before
          // Begun the day before: its first minute step on the last day.
          session({{"2024-03-09T23:50:30+01:00", "2024-03-10T00:20:00+01:00"}}, std::nullopt),
          session({{"2024-03-10T09:00:00+01:00", "2024-03-10T09:10:00+01:00"},
                   {"2024-03-10T09:15:00+01:00", "2024-03-10T09:30:00+01:00"}},
                  std::vector<std::string>{}),
          // Not cut at the period's end.
          session({{"2024-03-10T23:50:00+01:00", "2024-03-11T00:30:00+01:00"}}),
      });
  ASSERT_EQ(st.last_day_timeline.size(), 4u);
  const std::pair<std::string_view, Duration> want[] = {
      {"2024-03-10T00:00:30+01:00", minutes(19) + seconds(30)},
      {"2024-03-10T09:00:00+01:00", minutes(10)},
      {"2024-03-10T09:15:00+01:00", minutes(15)},
      {"2024-03-10T23:50:00+01:00", minutes(40)},
  };
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(timeutil::FormatRFC3339Nano(st.last_day_timeline[i].start_time), want[i].first);
    EXPECT_EQ(st.last_day_timeline[i].duration, want[i].second);
  }
  // The tag list is the session's own.
  EXPECT_FALSE(st.last_day_timeline[0].tags.has_value());
  EXPECT_EQ(st.last_day_timeline[1].tags, std::vector<std::string>{});
  EXPECT_EQ(st.last_day_timeline[3].tags, std::vector<std::string>{"work"});
}

// A session of the list given that gets no time in the period still lists
// its tags, at zero.
TEST_F(ComputeTest, ListedSessionOutsideThePeriodKeepsItsTagsAtZero) {
  const std::vector<models::Session> list = {
      session({{"2024-03-05T09:00:00+01:00", "2024-03-05T09:25:00+01:00"}}),
      session({{"2024-03-10T09:00:00+01:00", "2024-03-10T09:25:00+01:00"}},
              std::vector<std::string>{"late"})};
  const Report st = compute("2024-03-10T00:00:00+01:00", kWeekEnd, list);
  EXPECT_EQ(st.summary.tags.at("work"), Duration(0));
  EXPECT_EQ(st.summary.tags.at("late"), minutes(25));
}

}  // namespace
}  // namespace pomly::stats
