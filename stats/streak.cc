#include "stats/streak.h"

#include <algorithm>
#include <vector>

#include "stats/calendar.h"

namespace pomly::stats {
namespace {

using models::DayProgress;
using timeutil::Instant;
using timeutil::WrittenTime;
using timeutil::Zone;

// The first window reads a month back from today; each further one, before
// the last, twice as many days.
constexpr int64_t kFirstWindowDays = 32;

bool counts(const std::optional<models::DailyGoal>& goal, const DayProgress& p) {
  return goal ? models::Met(*goal, p) : p.sessions > 0;
}

// The work of each local date from first to last (dates as days since
// 1970-01-01, both included), read from the stored records in place.
class Window {
 public:
  Window(CalendarCache& cal, int64_t first, int64_t last) : cal_(cal), first_(first) {
    starts_.reserve(static_cast<size_t>(last - first + 2));
    for (int64_t d = first; d <= last + 1; ++d) starts_.push_back(cal.DayStart(Zone::Local(), d));
    days_.resize(static_cast<size_t>(last - first + 1));
  }

  // Reads the sessions that may touch the window: those keyed inside it and
  // the one before them when it runs into it.
  void Read(store::DB& db) {
    // Keys are compared as texts: the bounds are written in the local zone,
    // as the keys are.
    const Instant from = Instant::FromUnix(starts_.front(), 0, Zone::Local());
    const Instant until = Instant::FromUnix(starts_.back() - 1, 999'999'999, Zone::Local());
    db.ForEachSession(
        from, until, {},
        [&](const models::SessionRecordView& r) {
          for (const models::StretchView& t : r.timeline) addWorked(t.start_time, t.end_time);
          if (r.completed) addCompleted(r.end_time);
        },
        nullptr);
  }

  // Whether the date is a day of the local calendar: a zone may skip a date
  // whole, and such a date neither holds work nor ends a streak.
  [[nodiscard]] bool Exists(int64_t date) const {
    return starts_[index(date)] != starts_[index(date) + 1];
  }
  [[nodiscard]] const DayProgress& Of(int64_t date) const { return days_[index(date)]; }

 private:
  [[nodiscard]] size_t index(int64_t date) const { return static_cast<size_t>(date - first_); }

  // The window's index of the date that holds t, when it lies inside.
  [[nodiscard]] std::optional<size_t> dateOf(const WrittenTime& t) {
    if (t.unix_seconds < starts_.front() || t.unix_seconds >= starts_.back()) return std::nullopt;
    return index(cal_.Civil(Zone::Local(), t.unix_seconds).days);
  }

  // The stretch's time inside each date it overlaps (wall-clock times).
  void addWorked(const WrittenTime& start, const WrittenTime& end) {
    const Instant from = start.Moment();
    const Instant to = end.Moment();
    if (!to.After(from)) return;
    size_t i = 0;
    if (start.unix_seconds >= starts_.front()) {
      const std::optional<size_t> at = dateOf(start);
      if (!at) return;  // after the window
      i = *at;
    }
    for (; i < days_.size(); ++i) {
      const Instant day_start = Instant::FromUnix(starts_[i], 0, Zone::UTC());
      if (!to.After(day_start)) break;
      const Instant day_end = Instant::FromUnix(starts_[i + 1], 0, Zone::UTC());
      days_[i].worked += models::OverlapWithDay(from, to, day_start, day_end);
    }
  }

  // A completed session counts on the date it ended.
  void addCompleted(const WrittenTime& end) {
    if (const std::optional<size_t> at = dateOf(end)) ++days_[*at].sessions;
  }

  CalendarCache& cal_;
  int64_t first_;
  // The first instant of each date of the window and of the date after it,
  // in unix seconds.
  std::vector<int64_t> starts_;
  std::vector<DayProgress> days_;
};

}  // namespace

int64_t CurrentStreak(store::DB& db, const std::optional<models::DailyGoal>& goal,
                      const timeutil::Clock& clock) {
  const std::optional<Instant> oldest = db.FirstSessionStart();
  if (!oldest) return 0;
  CalendarCache cal;
  const int64_t today = cal.Civil(Zone::Local(), clock.Now().unix_seconds()).days;
  const int64_t first_date = cal.Civil(Zone::Local(), oldest->unix_seconds()).days;
  int64_t streak = 0;
  // Windows back from today, each read once, until a date ends the streak or
  // the history begins.
  int64_t last = today;
  for (int64_t size = kFirstWindowDays; last >= first_date; size *= 2) {
    const int64_t first = std::max(last - size + 1, first_date);
    Window window(cal, first, last);
    window.Read(db);
    for (int64_t d = last; d >= first; --d) {
      if (!window.Exists(d)) continue;
      if (counts(goal, window.Of(d))) {
        ++streak;
      } else if (d != today) {
        return streak;
      }
      // Today may still come: a streak that ended yesterday holds until today
      // is over.
    }
    last = first - 1;
  }
  return streak;
}

}  // namespace pomly::stats
