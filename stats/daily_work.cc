#include "stats/daily_work.h"

#include <algorithm>

namespace pomly::stats {
namespace {

using timeutil::Instant;
using timeutil::Zone;

Instant moment(const Stamp& s) { return Instant::FromUnix(s.unix, s.nanos, Zone::UTC()); }

}  // namespace

DailyWork::DailyWork(int64_t first, int64_t last) : first_(first) {
  starts_.reserve(static_cast<size_t>(last - first + 2));
  for (int64_t d = first; d <= last + 1; ++d) starts_.push_back(cal_.DayStart(Zone::Local(), d));
  days_.resize(static_cast<size_t>(last - first + 1));
}

bool DailyWork::Exists(int64_t date) const {
  return starts_[index(date)] != starts_[index(date) + 1];
}

const models::DayProgress& DailyWork::Of(int64_t date) const { return days_[index(date)]; }

std::optional<size_t> DailyWork::indexOf(int64_t unix) {
  if (unix < starts_.front() || unix >= starts_.back()) return std::nullopt;
  return index(DateOf(unix));
}

void DailyWork::Add(std::span<const StretchStamps> stretches, bool completed, const Stamp& end) {
  for (const StretchStamps& t : stretches) {
    const Instant from = moment(t.start);
    const Instant to = moment(t.end);
    if (!to.After(from)) continue;
    size_t i = 0;
    if (t.start.unix >= starts_.front()) {
      const std::optional<size_t> at = indexOf(t.start.unix);
      if (!at) continue;  // after the span
      i = *at;
    }
    for (; i < days_.size(); ++i) {
      const Instant day_start = Instant::FromUnix(starts_[i], 0, Zone::UTC());
      if (!to.After(day_start)) break;
      const Instant day_end = Instant::FromUnix(starts_[i + 1], 0, Zone::UTC());
      days_[i].worked += models::OverlapWithDay(from, to, day_start, day_end);
    }
  }
  if (completed) {
    if (const std::optional<size_t> at = indexOf(end.unix)) ++days_[*at].sessions;
  }
}

std::optional<DailyWork> WholeDatesOf(const config::FilterConfig& filter,
                                      const std::optional<Instant>& first_session,
                                      const Instant& now) {
  if (filter.tags || !first_session) return std::nullopt;
  CalendarCache cal;
  const auto dateOf = [&](const Instant& t) {
    return cal.Civil(Zone::Local(), t.unix_seconds()).days;
  };
  // A date counts from its first instant: one the range starts after is cut.
  int64_t first = dateOf(filter.start_time);
  const int64_t first_start = cal.DayStart(Zone::Local(), first);
  if (filter.start_time.unix_seconds() > first_start ||
      (filter.start_time.unix_seconds() == first_start && filter.start_time.nanos() > 0)) {
    ++first;
  }
  first = std::max(first, dateOf(*first_session));
  // ... to its last second (the scan takes whole seconds at the bounds, so a
  // range ending at 23:59:59 holds the date whole): one the range ends
  // before is cut.
  int64_t last = dateOf(filter.end_time);
  if (filter.end_time.unix_seconds() != cal.DayStart(Zone::Local(), last + 1) - 1) --last;
  // A streak ends today: a range that doesn't hold all of today is of no use
  // to it, and dates after today hold nothing for it.
  const int64_t today = dateOf(now);
  if (last < today || today < first) return std::nullopt;
  return DailyWork(first, today);
}

}  // namespace pomly::stats
