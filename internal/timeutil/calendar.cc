#include "internal/timeutil/calendar.h"

#include <date/date.h>
#include <date/iso_week.h>

#include <array>

namespace pomly::timeutil {

Instant RoundToStart(const Instant& t) {
  const Civil c = t.ToCivil();
  return Instant::FromCivil(c.year, c.month, c.day, 0, 0, 0, 0, t.zone());
}

Instant RoundToEnd(const Instant& t) {
  const Civil c = t.ToCivil();
  return Instant::FromCivil(c.year, c.month, c.day, 23, 59, 59, 0, t.zone());
}

IsoWeek IsoWeekOf(const Instant& t) {
  const Civil c = t.ToCivil();
  const date::sys_days day = date::year{c.year} / c.month / c.day;
  const iso_week::year_weeknum_weekday iso{day};
  return IsoWeek{static_cast<int>(iso.year()), static_cast<int>(unsigned{iso.weeknum()})};
}

std::string_view WeekdayName(int weekday) {
  static constexpr std::array<std::string_view, 7> kNames = {
      "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  return weekday >= 0 && weekday < 7 ? kNames[static_cast<size_t>(weekday)] : std::string_view();
}

std::string_view MonthName(int month) {
  static constexpr std::array<std::string_view, 12> kNames = {
      "January", "February", "March",     "April",   "May",      "June",
      "July",    "August",   "September", "October", "November", "December"};
  return month >= 1 && month <= 12 ? kNames[static_cast<size_t>(month - 1)] : std::string_view();
}

}  // namespace pomly::timeutil
