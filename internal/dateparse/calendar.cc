#include "internal/dateparse/calendar.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "internal/timeutil/calendar.h"

namespace pomly::dateparse {

namespace {

using timeutil::Instant;
using timeutil::Zone;

// Far more days than the supported years span, so that the day arithmetic
// below can't overflow and std::chrono's year range isn't left.
constexpr int64_t kDayLimit = 4'000'000;
constexpr int64_t kMonthLimit = 12 * 10'000;

bool yearInRange(int64_t year) { return year >= kMinYear && year <= kMaxYear; }

}  // namespace

bool ValidDate(const Date& d) {
  if (!yearInRange(d.year) || d.month < 1 || d.month > 12 || d.day < 1) return false;
  return d.day <= timeutil::DaysInMonth(d.year, d.month);
}

Date LocalDate(const Instant& t) {
  const timeutil::Civil c = t.Local().ToCivil();
  return Date{c.year, c.month, c.day};
}

std::optional<Date> AddDays(const Date& d, int64_t days) {
  if (std::llabs(days) > kDayLimit || !yearInRange(d.year)) return std::nullopt;
  using namespace std::chrono;
  const year_month_day from{std::chrono::year(static_cast<int>(d.year)),
                            std::chrono::month(static_cast<unsigned>(d.month)),
                            std::chrono::day(static_cast<unsigned>(d.day))};
  const year_month_day to{sys_days(from) + std::chrono::days(days)};
  Date out{static_cast<int>(to.year()), static_cast<int>(static_cast<unsigned>(to.month())),
           static_cast<int>(static_cast<unsigned>(to.day()))};
  if (!yearInRange(out.year)) return std::nullopt;
  return out;
}

Instant At(const Date& d, const TimeOfDay& t, Zone zone) {
  return Instant::FromCivil(d.year, d.month, d.day, t.hour, t.minute, t.second, t.nanos, zone);
}

std::optional<Instant> Move(const Instant& now, const Span& span) {
  Instant moved = now.Local();
  if (span.months != 0 || span.days != 0) {
    if (std::llabs(span.months) > kMonthLimit || std::llabs(span.days) > kDayLimit) {
      return std::nullopt;
    }
    const timeutil::Civil c = moved.ToCivil();
    // Whole months first, with a day the target month lacks clamped to its
    // last day (March 31 less a month is February 28 or 29).
    const int64_t total = c.year * 12 + (c.month - 1) + span.months;
    const int64_t year = total >= 0 ? total / 12 : (total - 11) / 12;
    const int month = static_cast<int>(total - year * 12) + 1;
    if (!yearInRange(year)) return std::nullopt;
    const Date shifted{static_cast<int>(year), month,
                       std::min(c.day, timeutil::DaysInMonth(year, month))};
    const std::optional<Date> date = AddDays(shifted, span.days);
    if (!date) return std::nullopt;
    moved = At(*date, TimeOfDay{c.hour, c.minute, c.second, c.nanos}, Zone::Local());
  }
  // Elapsed time last: "1 day 2 hours ago" is yesterday's clock time less two hours.
  moved = moved.Add(timeutil::Duration(span.nanos)).Local();
  if (!yearInRange(moved.Year())) return std::nullopt;
  return moved;
}

}  // namespace pomly::dateparse
