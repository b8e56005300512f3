#include "stats/streak.h"

#include <gtest/gtest.h>

#include "internal/testing/fake_clock.h"
#include "internal/testing/test_util.h"
#include "internal/timeutil/calendar.h"
#include "stats/stats.h"
#include "store/client.h"

namespace pomly::stats {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using timeutil::Instant;

// Now is 2024-03-10 14:00 in Berlin (read once the fixture has set the zone);
// days are given relative to it (0 today, -1 yesterday, ...).
Instant now() { return Instant::FromCivil(2024, 3, 10, 14, 0, 0, 0, timeutil::Zone::Local()); }

struct Worked {
  int day;
  int minutes;
  bool completed = true;
  int hour = 10;  // start, local time
};

models::DailyGoal sessions(int64_t n) { return {models::DailyGoal::Kind::kSessions, {}, n}; }
models::DailyGoal worked(timeutil::Duration d) {
  return {models::DailyGoal::Kind::kDuration, d, 0};
}

class StreakTest : public ::testing::Test {
 protected:
  int64_t streak(const std::vector<Worked>& work, const std::optional<models::DailyGoal>& goal) {
    std::vector<models::Session> sessions;
    for (const Worked& w : work) {
      const Instant start = now().AddDate(0, 0, w.day).Add(hours(w.hour - 14));
      sessions.push_back(session(start, minutes(w.minutes), w.completed));
    }
    return streakOf(sessions, goal);
  }

  static models::Session session(const Instant& start, timeutil::Duration length,
                                 bool completed = true) {
    models::Session s;
    s.start_time = start;
    s.end_time = start.Add(length);
    s.name = "Work session";
    s.timeline = {{s.start_time, s.end_time}};
    s.duration = length;
    s.completed = completed;
    return s;
  }

  int64_t streakOf(const std::vector<models::Session>& sessions,
                   const std::optional<models::DailyGoal>& goal) {
    return CurrentStreak(*store(sessions), goal, clock_);
  }

  std::unique_ptr<store::DB> store(const std::vector<models::Session>& sessions) {
    std::filesystem::remove(path_);
    auto db = store::NewClient(path_);
    std::vector<store::SessionUpdate> updates;
    for (const models::Session& s : sessions) updates.emplace_back(s.start_time, s);
    db->UpdateSessions(updates);
    return db;
  }

  pomly::testing::ScopedTimeZone tz_{"Europe/Berlin"};
  pomly::testing::ScopedTempDir dir_;
  std::string path_ = (dir_ / "pomly.db").string();
  pomly::testing::FakeClock clock_{now()};
};

TEST_F(StreakTest, DaysInARowEndingTodayOrYesterday) {
  struct Case {
    std::string what;
    std::vector<Worked> work;
    std::optional<models::DailyGoal> goal;
    int64_t want;
  };
  const std::vector<Case> cases = {
      {"nothing recorded", {}, std::nullopt, 0},
      {"a gap ends it", {{0, 25}, {-1, 25}, {-2, 25}, {-4, 25}}, std::nullopt, 3},
      {"today may still come", {{-1, 25}, {-2, 25}}, std::nullopt, 2},
      {"a day missed before today", {{-2, 25}, {-3, 25}}, std::nullopt, 0},
      {"abandoned sessions are no work done",
       {{0, 25}, {-1, 10, false}, {-2, 25}},
       std::nullopt,
       1},
      {"a count goal",
       {{0, 25}, {-1, 25}, {-1, 25, true, 11}, {-2, 25}, {-2, 25, true, 11}, {-3, 25}},
       sessions(2),
       2},
      {"a time goal counts abandoned time too",
       {{0, 60}, {-1, 50}, {-1, 15, false, 12}, {-2, 50}},
       worked(hours(1)),
       2},
      {"a session across midnight counts where it ended",
       {{0, 25}, {-2, 60, true, 23}},
       std::nullopt,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(streak(c.work, c.goal), c.want);
  }
}

// Longer than the first window read: the streak goes on being read back.
TEST_F(StreakTest, LongStreaksReadFurtherBack) {
  std::vector<Worked> work;
  for (int d = 0; d > -100; --d) work.push_back({d, 25});
  work.push_back({-101, 25});
  EXPECT_EQ(streak(work, std::nullopt), 100);
  work.pop_back();
  EXPECT_EQ(streak(work, sessions(1)), 100);
}

// The store is read in windows (today's month, then the 64 days before it);
// a session across the midnight between two windows counts on both sides.
TEST_F(StreakTest, ASessionAcrossTheWindowsBoundaryCountsOnBothSides) {
  std::vector<Worked> work;
  for (int d = 0; d >= -30; --d) work.push_back({d, 60});
  // 23:00 on day -32 to 01:00 on day -31: an hour on each.
  work.push_back({-32, 120, true, 23});
  work.push_back({-33, 60});
  EXPECT_EQ(streak(work, worked(hours(1))), 34);
  // Ending at 00:58, it leaves day -31 short of the hour.
  work[31].minutes = 118;
  EXPECT_EQ(streak(work, worked(hours(1))), 31);
}

// A zone that skipped a date whole: the date holds no work and doesn't end
// the streak. Samoa went from 2011-12-29 straight to 2011-12-31.
TEST_F(StreakTest, ADateTheZoneSkippedDoesNotEndIt) {
#ifdef _WIN32
  GTEST_SKIP() << "the zone rules here are the IANA database's; Windows has its own";
#endif
  pomly::testing::ScopedTimeZone samoa{"Pacific/Apia"};
  const auto at = [](int y, int m, int d) {
    return Instant::FromCivil(y, m, d, 10, 0, 0, 0, timeutil::Zone::Local());
  };
  clock_.Set(at(2012, 1, 2).Add(hours(4)));
  std::vector<models::Session> work;
  for (const Instant& day : {at(2012, 1, 2), at(2012, 1, 1), at(2011, 12, 31), at(2011, 12, 29),
                             at(2011, 12, 28), at(2011, 12, 26)}) {
    work.push_back(session(day, minutes(25)));
  }
  EXPECT_EQ(streakOf(work, std::nullopt), 5);
}

// A report's scan counts the dates it sees whole on the way; the streak then
// reads only the dates before them, and comes out the same.
TEST_F(StreakTest, TheDatesAReportSawGiveTheSameStreak) {
  std::vector<models::Session> work;
  for (int d = 0; d > -60; --d) {
    if (d == -45) continue;
    work.push_back(session(now().AddDate(0, 0, d).Add(hours(10 - 14)), hours(2)));
  }
  // Across the midnight that starts day -9, so that the first date of a range
  // from there is partly worked by a session keyed before it.
  work.push_back(session(now().AddDate(0, 0, -10).Add(hours(23 - 14)), hours(2)));
  auto db = store(work);
  const Instant today_start = timeutil::RoundToStart(now());
  const Instant today_end = timeutil::RoundToEnd(now());
  struct Case {
    std::string what;
    config::FilterConfig filter;
    bool shared;
  };
  const std::vector<Case> cases = {
      {"7 days", {today_start.AddDate(0, 0, -6), today_end, std::nullopt}, true},
      {"from a midnight", {today_start.AddDate(0, 0, -9), today_end, std::nullopt}, true},
      {"all time", {Instant::Zero(), today_end, std::nullopt}, true},
      {"starting mid-day",
       {today_start.AddDate(0, 0, -9).Add(hours(1)), today_end, std::nullopt},
       true},
      {"ending yesterday",
       {today_start.AddDate(0, 0, -9), today_start.Add(-std::chrono::nanoseconds(1)), std::nullopt},
       false},
      {"ending before today is over", {today_start.AddDate(0, 0, -9), now(), std::nullopt}, false},
      {"with tags",
       {today_start.AddDate(0, 0, -6), today_end, std::vector<std::string>{"x"}},
       false},
  };
  for (const auto& goal : {std::optional<models::DailyGoal>(), std::optional(worked(hours(2))),
                           std::optional(worked(hours(3)))}) {
    const int64_t want = CurrentStreak(*db, goal, clock_);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      std::optional<DailyWork> known = WholeDatesOf(c.filter, db->FirstSessionStart(), now());
      ASSERT_EQ(known.has_value(), c.shared);
      if (!known) continue;
      ReportOptions options;
      options.filter = c.filter;
      options.daily_work = &*known;
      (void)Compute(*db, options);
      EXPECT_EQ(CurrentStreak(*db, goal, clock_, &*known), want);
    }
  }
  EXPECT_EQ(CurrentStreak(*db, std::nullopt, clock_), 45);
}

}  // namespace
}  // namespace pomly::stats
