#include "stats/streak.h"

#include <map>

namespace pomly::stats {
namespace {

using models::Day;
using models::DayProgress;

// The first window reads a month; each further one twice as many days.
constexpr int kFirstWindowDays = 32;

bool counts(const std::optional<models::DailyGoal>& goal, const DayProgress& p) {
  return goal ? models::Met(*goal, p) : p.sessions > 0;
}

// The progress of every day from first to last (both included), keyed by
// the day's first instant in unix seconds.
std::map<int64_t, DayProgress> progressByDay(store::DB& db, const Day& first, const Day& last) {
  std::map<int64_t, DayProgress> days;
  for (const models::Session& s : db.GetSessions(first.start, last.end, {})) {
    // The days this session touches: from its start's day (or the window's
    // first) to its end's.
    Day d = models::LocalDayOf(s.start_time.Before(first.start) ? first.start : s.start_time);
    const timeutil::Instant until = s.end_time.After(last.end) ? last.end : s.end_time;
    for (;;) {
      models::AddToDay(days[d.start.unix_seconds()], s, d.start, d.end);
      if (until.Before(d.end)) break;
      if (!d.end.Before(last.end)) break;
      d = models::LocalDayOf(d.end);
    }
  }
  return days;
}

}  // namespace

int64_t CurrentStreak(store::DB& db, const std::optional<models::DailyGoal>& goal,
                      const timeutil::Clock& clock) {
  const Day today = models::LocalDayOf(clock.Now());
  const std::optional<timeutil::Instant> oldest = db.FirstSessionStart();
  if (!oldest) return 0;
  for (int window = kFirstWindowDays;; window *= 2) {
    Day first = today;
    for (int i = 1; i < window; ++i) first = models::DayBefore(first);
    const std::map<int64_t, DayProgress> days = progressByDay(db, first, today);
    const auto met = [&](const Day& d) {
      const auto it = days.find(d.start.unix_seconds());
      return it != days.end() && counts(goal, it->second);
    };
    // Today may still come; a streak that ended yesterday holds until it is over.
    Day d = met(today) ? today : models::DayBefore(today);
    int64_t streak = 0;
    bool reached_first = false;
    for (;;) {
      if (!met(d)) break;
      ++streak;
      if (d.start.unix_seconds() == first.start.unix_seconds()) {
        reached_first = true;
        break;
      }
      d = models::DayBefore(d);
    }
    // A streak that fills the window may go on before it, unless the
    // history begins inside it.
    if (!reached_first || !oldest->Before(first.start)) return streak;
  }
}

}  // namespace pomly::stats
