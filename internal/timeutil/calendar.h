// Calendar days and weeks of instants, always in the instant's own zone:
// the start and end of its day, ISO weeks, and English day and month names;
// and the integer arithmetic of dates that every reader of dates shares.
#pragma once

#include <cstdint>
#include <string_view>

#include "internal/timeutil/instant.h"

namespace pomly::timeutil {

// a / b rounded towards negative infinity (b != 0): the day or week that a
// count of seconds before 1970 falls into.
[[nodiscard]] constexpr int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
// a - FloorDiv(a, b) * b: for b > 0, from 0 to b - 1.
[[nodiscard]] constexpr int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

// Gregorian leap years, extended to every year (year 0 is a leap year).
[[nodiscard]] constexpr bool IsLeapYear(int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}
// The number of days of month 1..12 of year.
[[nodiscard]] constexpr int DaysInMonth(int64_t year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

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
