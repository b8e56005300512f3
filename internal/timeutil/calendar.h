// Calendar days and weeks of instants, always in the instant's own zone:
// the start and end of its day, ISO weeks, and English day and month names.
#pragma once

#include <string_view>

#include "internal/timeutil/instant.h"

namespace pomly::timeutil {

// The same calendar date in the same zone at 00:00:00.000000000. On a day
// whose midnight a DST change skips, the first instant that day has.
[[nodiscard]] Instant RoundToStart(const Instant& t);
// The same calendar date in the same zone at 23:59:59 with zero nanoseconds.
[[nodiscard]] Instant RoundToEnd(const Instant& t);

struct IsoWeek {
  int year;  // the ISO year, which near New Year may differ from the calendar year
  int week;  // 1..53
};
[[nodiscard]] IsoWeek IsoWeekOf(const Instant& t);

// "Sunday" .. "Saturday" for weekday 0..6, "January" .. "December" for 1..12.
[[nodiscard]] std::string_view WeekdayName(int weekday);
[[nodiscard]] std::string_view MonthName(int month);

}  // namespace pomly::timeutil
