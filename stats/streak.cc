#include "stats/streak.h"

#include <algorithm>
#include <vector>

namespace pomly::stats {
namespace {

using timeutil::Instant;
using timeutil::Zone;

// The first window reads a month back from today; each further one, before
// the last, twice as many days.
constexpr int64_t kFirstWindowDays = 32;

bool counts(const std::optional<models::DailyGoal>& goal, const models::DayProgress& p) {
  return goal ? models::Met(*goal, p) : p.sessions > 0;
}

// Reads into work the sessions that may touch its dates: those keyed inside
// them and the one before them when it runs into them, read in place.
void read(store::DB& db, DailyWork& work) {
  // Keys are compared as texts: the bounds are written in the local zone, as
  // the keys are.
  const Instant from = Instant::FromUnix(work.StartSeconds(), 0, Zone::Local());
  const Instant until = Instant::FromUnix(work.EndSeconds() - 1, 999'999'999, Zone::Local());
  const auto stamp = [](const timeutil::WrittenTime& t) {
    return Stamp{t.unix_seconds, t.nanos, 0};
  };
  std::vector<StretchStamps> stretches;
  db.ForEachSession(
      from, until, {},
      [&](const models::SessionRecordView& r) {
        stretches.clear();
        for (const models::StretchView& t : r.timeline) {
          stretches.push_back({stamp(t.start_time), stamp(t.end_time)});
        }
        work.Add(stretches, r.completed, stamp(r.end_time));
      },
      nullptr);
}

// Where the streak stands after counting work's dates from its last back.
struct Count {
  int64_t days = 0;
  bool ended = false;
};

// Counts the dates of work from its last back, onto streak; today (which may
// still come) neither counts nor ends it when its goal isn't met yet.
Count countBack(const DailyWork& work, int64_t today, const std::optional<models::DailyGoal>& goal,
                int64_t streak) {
  for (int64_t d = work.last(); d >= work.first(); --d) {
    if (!work.Exists(d)) continue;
    if (counts(goal, work.Of(d))) {
      ++streak;
    } else if (d != today) {
      return {streak, true};
    }
  }
  return {streak, false};
}

}  // namespace

int64_t CurrentStreak(store::DB& db, const std::optional<models::DailyGoal>& goal,
                      const timeutil::Clock& clock, const DailyWork* known) {
  const std::optional<Instant> oldest = db.FirstSessionStart();
  if (!oldest) return 0;
  CalendarCache cal;
  const int64_t today = cal.Civil(Zone::Local(), clock.Now().unix_seconds()).days;
  const int64_t first_date = cal.Civil(Zone::Local(), oldest->unix_seconds()).days;
  Count count;
  // The dates before these are read from the store.
  int64_t last = today;
  if (known != nullptr && known->last() == today) {
    count = countBack(*known, today, goal, 0);
    if (count.ended) return count.days;
    last = known->first() - 1;
  }
  // Windows back from there, each read once, until a date ends the streak or
  // the history begins.
  for (int64_t size = kFirstWindowDays; last >= first_date; size *= 2) {
    DailyWork window(std::max(last - size + 1, first_date), last);
    read(db, window);
    count = countBack(window, today, goal, count.days);
    if (count.ended) return count.days;
    last = window.first() - 1;
  }
  return count.days;
}

}  // namespace pomly::stats
