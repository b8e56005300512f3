#include "stats/streak.h"

#include <gtest/gtest.h>

#include "internal/testing/fake_clock.h"
#include "internal/testing/test_util.h"
#include "store/client.h"

namespace pomly::stats {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using timeutil::Instant;

// Now is 2024-03-10 14:00 in Berlin; days are given relative to it (0 today,
// -1 yesterday, ...).
const Instant kNow = Instant::FromCivil(2024, 3, 10, 14, 0, 0, 0, timeutil::Zone::Local());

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
    std::filesystem::remove(path_);
    auto db = store::NewClient(path_);
    std::vector<store::SessionUpdate> updates;
    for (const Worked& w : work) {
      models::Session s;
      s.start_time = kNow.AddDate(0, 0, w.day).Add(hours(w.hour - 14));
      s.end_time = s.start_time.Add(minutes(w.minutes));
      s.name = "Work session";
      s.timeline = {{s.start_time, s.end_time}};
      s.duration = minutes(w.minutes);
      s.completed = w.completed;
      updates.emplace_back(s.start_time, s);
    }
    db->UpdateSessions(updates);
    return CurrentStreak(*db, goal, clock_);
  }

  pomly::testing::ScopedTimeZone tz_{"Europe/Berlin"};
  pomly::testing::ScopedTempDir dir_;
  std::string path_ = (dir_ / "pomly.db").string();
  pomly::testing::FakeClock clock_{kNow};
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

}  // namespace
}  // namespace pomly::stats
