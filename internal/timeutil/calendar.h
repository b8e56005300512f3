// Calendar days and weeks of instants, always in the instant's own zone:
// the start and end of its day, ISO weeks, and English day and month names.
#pragma once

#include <string_view>

#include "internal/timeutil/instant.h"

namespace pomly::timeutil {

// The first instant of the date (a real calendar date) in zone: 00:00:00, or
// on a date whose midnight a clock change skips, the instant of the change
// (2020-09-06 in Santiago begins at 01:00:00-03:00). For a date the zone
// skipped entirely (2011-12-30 in Apia), the first instant after it.
[[nodiscard]] Instant DateStart(int year, int month, int day, Zone zone);
// The same calendar date in the same zone at 00:00:00.000000000. On a day
// whose midnight a DST change skips, the first instant that day has.
[[nodiscard]] Instant RoundToStart(const Instant& t);
// The same calendar date in the same zone at 23:59:59 with zero nanoseconds:
// the last whole second before the next date begins (on a day whose last
// hour a clock change repeats, the second occurrence).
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
