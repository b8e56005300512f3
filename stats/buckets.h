// The bars of a period's chart in the terminal: time per day, ISO week, month
// or year, summed from a report's daily table, so that a long period still
// gets a chart of a readable number of bars.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "internal/timeutil/instant.h"
#include "stats/stats.h"

namespace pomly::stats {

enum class BucketUnit { kDay, kWeek, kMonth, kYear };

// The unit for a period of days days: a day up to a month of days, an ISO week
// up to half a year, a month up to three years, a year beyond that.
[[nodiscard]] BucketUnit UnitForDays(size_t days);

// "day", "week", "month" or "year".
[[nodiscard]] const char* UnitName(BucketUnit unit);

// One bar: the unit it covers and the time worked in it.
struct Bucket {
  // "Mon 01-15", "2024-W03" (the ISO week), "Jan 2024" or "2024".
  std::string label;
  timeutil::Duration duration{0};
};

// The buckets of daily (a report's daily table, keyed "2024-01-15") in date
// order, one for each unit that holds a date of the table, those without time
// included. Keys that are not dates are skipped.
[[nodiscard]] std::vector<Bucket> Buckets(const Table& daily, BucketUnit unit);

}  // namespace pomly::stats
