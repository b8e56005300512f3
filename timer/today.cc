#include "timer/today.h"

#include "internal/timeutil/calendar.h"

namespace pomly::timer {

Day DayOf(const timeutil::Instant& t) {
  const timeutil::Instant local = t.StripMonotonic().Local();
  const timeutil::Instant start = timeutil::RoundToStart(local);
  // Noon is on the same date whatever the clock changes of the day; the next
  // date's start follows from it.
  const timeutil::Instant next =
      timeutil::RoundToStart(start.Add(std::chrono::hours(12)).AddDate(0, 0, 1));
  return {start, next};
}

models::DayProgress StoredProgress(store::DB& db, const Day& day, const timeutil::Instant* skip) {
  models::DayProgress p;
  // The range reaches the day's last second; the store adds the session
  // keyed before it when that one runs into the day.
  const timeutil::Instant last = day.end.Add(-std::chrono::seconds(1));
  for (const models::Session& s : db.GetSessions(day.start, last, {})) {
    if (skip && s.start_time.Equal(skip->StripMonotonic())) continue;
    models::AddToDay(p, s, day.start, day.end);
  }
  return p;
}

}  // namespace pomly::timer
