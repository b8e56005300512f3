// The day's work as the running timer counts it: what the store holds for
// the local calendar day of a moment, read at every session start and end,
// for the header's goal progress, the status file and the session commands.
#pragma once

#include <optional>

#include "internal/models/daily_goal.h"
#include "internal/timeutil/instant.h"
#include "store/db.h"

namespace pomly::timer {

using models::Day;
// The local calendar day that holds t.
[[nodiscard]] inline Day DayOf(const timeutil::Instant& t) { return models::LocalDayOf(t); }

// The work of day in db's sessions: time inside the day and sessions
// completed in it. The session keyed at skip, when given, is left out (the
// caller counts the session it is running itself). Throws the store's errors.
[[nodiscard]] models::DayProgress StoredProgress(store::DB& db, const Day& day,
                                                 const timeutil::Instant* skip = nullptr);

}  // namespace pomly::timer
