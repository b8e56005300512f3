// The day's work as the running timer counts it: what the store holds for
// the local calendar day of a moment, read at every session start and end,
// for the header's goal progress, the status file and the session commands.
#pragma once

#include <optional>

#include "internal/models/daily_goal.h"
#include "internal/timeutil/instant.h"
#include "store/db.h"

namespace pomly::timer {

// The local calendar day that holds t: its first instant and the first
// instant of the next day (23 or 25 hours apart on clock-change days).
struct Day {
  timeutil::Instant start;
  timeutil::Instant end;
};
[[nodiscard]] Day DayOf(const timeutil::Instant& t);

// The work of day in db's sessions: time inside the day and sessions
// completed in it. The session keyed at skip, when given, is left out (the
// caller counts the session it is running itself). Throws the store's errors.
[[nodiscard]] models::DayProgress StoredProgress(store::DB& db, const Day& day,
                                                 const timeutil::Instant* skip = nullptr);

}  // namespace pomly::timer
