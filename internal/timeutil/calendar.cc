#include "internal/timeutil/calendar.h"

#include <date/date.h>
#include <date/iso_week.h>

#include <array>

#include "internal/timeutil/day_start.h"
#include "internal/timeutil/local_zone.h"

namespace pomly::timeutil {

Instant DateStart(int year, int month, int day, Zone zone) {
  if (!zone.is_local()) return Instant::FromCivil(year, month, day, 0, 0, 0, 0, zone);
  // Not FromCivil's 00:00:00: a skipped midnight would come out as one of the
  // instants around the change, which may lie on the evening before.
  const date::sys_days date = date::year{year} / month / day;
  return Instant::FromUnix(StartOfDate(date.time_since_epoch().count(), LocalOffsetAt), 0, zone);
}

Instant RoundToStart(const Instant& t) {
  const Civil c = t.ToCivil();
  return DateStart(c.year, c.month, c.day, t.zone());
}

Instant RoundToEnd(const Instant& t) {
  const Civil c = t.ToCivil();
  if (!t.zone().is_local())
    return Instant::FromCivil(c.year, c.month, c.day, 23, 59, 59, 0, t.zone());
  // The second before the next date begins: 23:59:59 on the day's last
  // stretch of clock time, also when a change repeats or skips that hour.
  const date::sys_days next = date::sys_days{date::year{c.year} / c.month / c.day} + date::days{1};
  return Instant::FromUnix(StartOfDate(next.time_since_epoch().count(), LocalOffsetAt) - 1, 0,
                           t.zone());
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
