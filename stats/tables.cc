#include "stats/tables.h"

#include <date/date.h>
#include <fmt/format.h>

#include <algorithm>

#include "internal/timeutil/calendar.h"

namespace pomly::stats {
namespace {

constexpr int64_t kWeeksPerYear = 64;  // room for weeks 1..53 in the weekly key

// "2024-01-19" for a day number; years outside 0..9999 in plain decimal.
std::string dateKey(int64_t days) {
  const date::year_month_day ymd{date::sys_days{date::days{days}}};
  const int year = static_cast<int>(ymd.year());
  const unsigned month = static_cast<unsigned>(ymd.month());
  const unsigned day = static_cast<unsigned>(ymd.day());
  if (year < 0 || year > 9999) return fmt::format("{}-{:02}-{:02}", year, month, day);
  std::string out = "0000-00-00";
  auto put = [&](size_t at, int v, int width) {
    for (int i = width - 1; i >= 0; --i, v /= 10) out[at + static_cast<size_t>(i)] = '0' + v % 10;
  };
  put(0, year, 4);
  put(5, static_cast<int>(month), 2);
  put(8, static_cast<int>(day), 2);
  return out;
}

}  // namespace

Unit UnitOf(Kind kind) {
  switch (kind) {
    case Kind::kYearly:
      return Unit::kYear;
    case Kind::kMonthly:
      return Unit::kMonth;
    case Kind::kWeekly:
      return Unit::kIsoWeek;
    case Kind::kWeekday:
    case Kind::kDaily:
      return Unit::kDay;
    case Kind::kAll:
    case Kind::kHourly:
      break;
  }
  return Unit::kHour;
}

DenseSums::Slot& DenseSums::grow(int64_t key) {
  if (slots_.empty()) {
    base_ = key;
    slots_.resize(1);
  } else if (key < base_) {
    // Grow at the front by at least the current size, so that keys arriving
    // in descending order cost amortised constant time.
    const auto need = static_cast<size_t>(base_ - key);
    const size_t extra = std::max(need, slots_.size());
    slots_.insert(slots_.begin(), extra, Slot{});
    base_ -= static_cast<int64_t>(extra);
  } else if (static_cast<size_t>(key - base_) >= slots_.size()) {
    slots_.resize(std::max(static_cast<size_t>(key - base_) + 1, slots_.size() * 2));
  }
  return slots_[static_cast<size_t>(key - base_)];
}

void Tables::Init(CalendarCache& cal, const timeutil::Instant& start, const timeutil::Instant& end,
                  int64_t first_day, int64_t last_day) {
  *this = Tables{};
  // populateMap, by calendar date in start's zone: every date from start's
  // on whose first instant lies before end. Stepping the date itself (not an
  // instant by a day) keeps days of 23 or 25 hours whole and moves on past a
  // date that the zone skipped, which has no first instant and no entry.
  // Dates outside [first_day, last_day] are left out: however far the period
  // reaches, the walk is no longer than the history up to today.
  const timeutil::Zone zone = start.zone();
  const int64_t end_sec = end.unix_seconds();
  const int64_t last = std::min(last_day, cal.Civil(zone, end_sec).days);
  const int64_t first = std::max(first_day, cal.Civil(zone, start.unix_seconds()).days);
  for (int64_t day = first; day <= last; ++day) {
    const int64_t d = cal.DayStart(zone, day);
    if (d > end_sec || (d == end_sec && end.nanos() == 0)) break;
    if (cal.Civil(zone, d).days == day) daily_.Add(day, 0);
  }
}

void Tables::Add(Kind kind, const CivilFields& c, int64_t ns) {
  switch (kind) {
    case Kind::kAll:
      for (Kind k : {Kind::kYearly, Kind::kMonthly, Kind::kWeekly, Kind::kWeekday, Kind::kDaily,
                     Kind::kHourly}) {
        Add(k, c, ns);
      }
      break;
    case Kind::kYearly:
      yearly_.Add(c.year, ns);
      break;
    case Kind::kMonthly: {
      const auto m = static_cast<size_t>(c.month - 1);
      monthly_[m] = WrapAdd(monthly_[m], ns);
      monthly_present_[m] = true;
      break;
    }
    case Kind::kWeekly:
      weekly_.Add(static_cast<int64_t>(c.iso_year) * kWeeksPerYear + c.iso_week, ns);
      break;
    case Kind::kWeekday:
      weekday_[static_cast<size_t>(c.weekday)] =
          WrapAdd(weekday_[static_cast<size_t>(c.weekday)], ns);
      break;
    case Kind::kDaily:
      daily_.Add(c.days, ns);
      break;
    case Kind::kHourly:
      hourly_[static_cast<size_t>(c.hour)] = WrapAdd(hourly_[static_cast<size_t>(c.hour)], ns);
      break;
  }
}

Aggregates Tables::Publish() const {
  using timeutil::Duration;
  Aggregates a;
  weekly_.ForEach([&](int64_t key, int64_t ns) {
    const int64_t year = timeutil::FloorDiv(key, kWeeksPerYear);
    a.weekly.emplace(fmt::format("{}-W{}", year, key - year * kWeeksPerYear), Duration(ns));
  });
  for (int i = 0; i < 7; ++i) {
    a.weekday.emplace(timeutil::WeekdayName(i), Duration(weekday_[static_cast<size_t>(i)]));
  }
  // Day numbers ascend with their texts, so each key goes in at the end.
  daily_.ForEach([&](int64_t days, int64_t ns) {
    a.daily.emplace_hint(a.daily.end(), dateKey(days), Duration(ns));
  });
  yearly_.ForEach(
      [&](int64_t year, int64_t ns) { a.yearly.emplace(fmt::format("{}", year), Duration(ns)); });
  for (int m = 1; m <= 12; ++m) {
    const auto i = static_cast<size_t>(m - 1);
    if (monthly_present_[i]) a.monthly.emplace(timeutil::MonthName(m), Duration(monthly_[i]));
  }
  for (int h = 0; h < 24; ++h) {
    a.hourly.emplace_hint(a.hourly.end(), fmt::format("{:02}:00", h),
                          Duration(hourly_[static_cast<size_t>(h)]));
  }
  return a;
}

}  // namespace pomly::stats
