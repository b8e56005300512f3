// The current streak: how many days in a row, ending today or yesterday, the
// daily goal was met (with no goal: days with at least one completed work
// session). Yesterday may end it because today is not over yet.
#pragma once

#include <cstdint>
#include <optional>

#include "internal/models/daily_goal.h"
#include "internal/timeutil/clock.h"
#include "stats/daily_work.h"
#include "store/db.h"

namespace pomly::stats {

// The current streak of db's sessions for goal, with today read from clock.
// Days are local calendar days; a stretch counts in the days it overlaps and
// a completed session on the day it ended (models::AddToDay). Reads the
// stored records in place, backwards in windows that double in size, each
// read once: a streak costs what it spans, not the whole history. known, when
// given and its last date is today, holds the work of its dates already (a
// report's scan filled it): only the dates before it are read. Throws the
// store's errors.
[[nodiscard]] int64_t CurrentStreak(store::DB& db, const std::optional<models::DailyGoal>& goal,
                                    const timeutil::Clock& clock, const DailyWork* known = nullptr);

}  // namespace pomly::stats
