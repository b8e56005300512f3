#include "timer/today.h"

namespace pomly::timer {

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
