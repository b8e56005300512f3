// The work of each local calendar date in a span of dates, gathered from the
// sessions a scan of the store passes: what the current streak is read from.
// A report's own scan can fill it on the way (ReportOptions::daily_work), so
// that the streak reads from the store only the dates the report did not.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "config/filter.h"
#include "internal/models/daily_goal.h"
#include "internal/timeutil/instant.h"
#include "stats/calendar.h"
#include "stats/stored_sessions.h"

namespace pomly::stats {

// Dates are days since 1970-01-01 in the local zone (CivilFields::days).
class DailyWork {
 public:
  // The dates first to last, both included (first <= last).
  DailyWork(int64_t first, int64_t last);

  // Adds what a session contributes (models::AddToDay): the part of each
  // stretch inside each date of the span (wall-clock times), and one session
  // on the date the session ended when it is completed.
  void Add(std::span<const StretchStamps> stretches, bool completed, const Stamp& end);

  [[nodiscard]] int64_t first() const { return first_; }
  [[nodiscard]] int64_t last() const { return first_ + static_cast<int64_t>(days_.size()) - 1; }
  // Whether the date is a day of the local calendar: a zone may skip a date
  // whole (the date then holds no work).
  [[nodiscard]] bool Exists(int64_t date) const;
  [[nodiscard]] const models::DayProgress& Of(int64_t date) const;
  // The span's first instant and the instant after its last date, in unix
  // seconds.
  [[nodiscard]] int64_t StartSeconds() const { return starts_.front(); }
  [[nodiscard]] int64_t EndSeconds() const { return starts_.back(); }
  // The date of the unix second, read in the local zone.
  [[nodiscard]] int64_t DateOf(int64_t unix) {
    return cal_.Civil(timeutil::Zone::Local(), unix).days;
  }

 private:
  [[nodiscard]] size_t index(int64_t date) const { return static_cast<size_t>(date - first_); }
  // The index of the date that holds the second, when it lies in the span.
  [[nodiscard]] std::optional<size_t> indexOf(int64_t unix);

  CalendarCache cal_;
  int64_t first_;
  // The first instant of each date of the span and of the date after it.
  std::vector<int64_t> starts_;
  std::vector<models::DayProgress> days_;
};

// The dates whose work a report's scan of filter sees whole, up to today (the
// date of now), for the streak: from the first date that begins inside the
// filter's range, and not before the date of the history's first session, to
// today. None when the range doesn't hold all of today, when the filter names
// tags (a streak counts every session) or when there is no session.
[[nodiscard]] std::optional<DailyWork> WholeDatesOf(
    const config::FilterConfig& filter, const std::optional<timeutil::Instant>& first_session,
    const timeutil::Instant& now);

}  // namespace pomly::stats
