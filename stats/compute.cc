// Compute: the summary, the six tables and the last day's stretches of a
// period's sessions.
//
// A stretch that stays inside one unit (and inside the period) is credited its
// exact length; one that crosses a unit's boundary or a bound of the period is
// credited in whole minutes, stepping from its own start: a step counts a full
// minute under the keys of the instant where it starts, steps before the
// period's start count nothing, and the first step after its end ends the
// count. Walking every minute of years of history one at a time would be the
// whole cost of a report, so the walks here count the steps that fall into
// one run of equal keys at once (stepsBefore/stepsNotAfter and
// CalendarCache::RunEnd); the result is the same as stepping.
//
// Sessions are taken one at a time (summary and tables together), so that a
// report read from the store never holds its sessions.
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>

#include "internal/timeutil/calendar.h"
#include "stats/calendar.h"
#include "stats/daily_work.h"
#include "stats/stats.h"
#include "stats/stored_sessions.h"
#include "stats/tables.h"

namespace pomly::stats {
namespace {

using timeutil::Duration;
using timeutil::Instant;

constexpr int64_t kMinuteNs = 60'000'000'000;
constexpr int64_t kMax = INT64_MAX;

// The number of minute steps s, s+1m, s+2m, ... that lie before x (or, with
// or_equal, not after x).
int64_t countSteps(const Instant& s, const Instant& x, bool or_equal) {
  int64_t d = 0;
  if (__builtin_sub_overflow(x.unix_seconds(), s.unix_seconds(), &d)) {
    return x.unix_seconds() > s.unix_seconds() ? kMax : 0;
  }
  if (d < 0) return 0;
  int64_t n = d / 60;
  // The step at s + n minutes lies in x's second or before it.
  if (d % 60 != 0 || s.nanos() < x.nanos() || (or_equal && s.nanos() == x.nanos())) ++n;
  return n;
}

int64_t stepsBefore(const Instant& s, const Instant& x) { return countSteps(s, x, false); }
int64_t stepsNotAfter(const Instant& s, const Instant& x) { return countSteps(s, x, true); }

// count minutes in nanoseconds; wraps around as sums of durations do (a
// period of centuries holds more minutes than 64 bits of nanoseconds).
int64_t minutes(int64_t count) {
  return static_cast<int64_t>(static_cast<uint64_t>(count) * static_cast<uint64_t>(kMinuteNs));
}

// The instant of step k from s, in s's zone.
Instant stepAt(const Instant& s, int64_t k) {
  return Instant::FromUnix(s.unix_seconds() + 60 * k, s.nanos(), s.zone());
}

// One run of Compute over the period S..E: sessions are added in the scan's
// order, then finish fills the report.
class Computation {
 public:
  // first_session and today bound the dates the daily table lists at 0
  // (ReportOptions::within_history); nullopt: no bound.
  Computation(const Instant& start, const Instant& end, const std::optional<Instant>& first_session,
              const std::optional<Instant>& today)
      : S_(start), E_(end), L_(timeutil::RoundToStart(end)) {
    const timeutil::Zone zone = S_.zone();
    const int64_t from = first_session ? cal_.Civil(zone, first_session->unix_seconds()).days
                                       : std::numeric_limits<int64_t>::min();
    const int64_t to =
        today ? cal_.Civil(zone, today->unix_seconds()).days : std::numeric_limits<int64_t>::max();
    tables_.Init(cal_, S_, E_, from, to);
  }

  void add(const SessionEntry& session, std::span<const StretchStamps> stretches) {
    instants_.clear();
    for (const StretchStamps& t : stretches) {
      instants_.push_back({t.start.ToInstant(), t.end.ToInstant()});
    }
    const int64_t d = getSessionDuration().count();
    // Consecutive sessions often share their list.
    if (session.tags != last_list_) {
      last_list_ = session.tags;
      last_sum_ = &list_times_[session.tags];
    }
    *last_sum_ = WrapAdd(*last_sum_, d);
    total_ = WrapAdd(total_, d);
    (session.completed ? completed_ : abandoned_)++;
    for (const auto& [s, e] : instants_) {
      lastDay(session, s, e);
      addStretch(s, e);
    }
  }

  [[nodiscard]] Report finish();

 private:
  Duration getSessionDuration() const;
  void lastDay(const SessionEntry& session, const Instant& s, const Instant& e);
  void updateAggr(const Instant& s, const Instant& e, Kind kind);
  void addStretch(const Instant& s, const Instant& e);

  const Instant S_;
  const Instant E_;
  // The midnight that starts the period's last day.
  const Instant L_;
  CalendarCache cal_;
  Tables tables_;
  std::vector<Timeline> last_day_;
  // Time per tag list (stored sessions share a few lists), then per tag.
  std::unordered_map<const TagList*, int64_t> list_times_;
  const TagList* last_list_ = nullptr;
  int64_t* last_sum_ = nullptr;  // list_times_'s nodes stay where they are
  // The stretches of the session being added.
  std::vector<std::pair<Instant, Instant>> instants_;
  int64_t total_ = 0;
  int64_t completed_ = 0;
  int64_t abandoned_ = 0;
};

Duration Computation::getSessionDuration() const {
  int64_t sum = 0;
  for (const auto& [s, e] : instants_) {
    if (s.After(S_) && e.Before(E_)) {
      sum = WrapAdd(sum, e.Sub(s).count());
      continue;
    }
    // Steps [first, n) lie in the period from its start on; those before
    // `last` are not after its end. The first step after the end stops the
    // count for this session and its later stretches.
    const int64_t n = stepsBefore(s, e);
    const int64_t first = stepsBefore(s, S_);
    if (first >= n) continue;
    const int64_t last = stepsNotAfter(s, E_);
    if (last > first) sum = WrapAdd(sum, minutes(std::min(last, n) - first));
    if (last < n) break;
  }
  return Duration(sum);
}

void Computation::lastDay(const SessionEntry& session, const Instant& s, const Instant& e) {
  if (!e.After(L_)) return;
  // The stretch's first minute step on the last day, if it has one.
  const int64_t k = stepsBefore(s, L_);
  if (k < stepsBefore(s, e)) {
    const Instant d = stepAt(s, k);
    last_day_.push_back(Timeline{d, session.tags != nullptr ? *session.tags : TagList(), e.Sub(d)});
  }
}

void Computation::updateAggr(const Instant& s, const Instant& e, Kind kind) {
  // Steps [first, last) are credited: not before S and not after E.
  const int64_t n = stepsBefore(s, e);
  const int64_t first = stepsBefore(s, S_);
  const int64_t last = std::min(n, stepsNotAfter(s, E_));
  if (first >= last) return;
  const timeutil::Zone zone = s.zone();
  const Unit unit = UnitOf(kind);
  const int64_t start = s.unix_seconds();
  // Just after the last credited step: where the last run ends at the latest.
  const int64_t limit = start + 60 * (last - 1) + 1;
  for (int64_t k = first; k < last;) {
    const int64_t t = start + 60 * k;
    const CivilFields c = cal_.Civil(zone, t);
    const int64_t run_end = cal_.RunEnd(zone, t, unit, limit);
    // The steps that start before run_end share t's keys.
    const int64_t m = std::min((run_end - t + 59) / 60, last - k);
    tables_.Add(kind, c, minutes(m));
    k += m;
  }
}

void Computation::addStretch(const Instant& s, const Instant& e) {
  if (!(s.After(S_) && e.Before(E_))) {
    updateAggr(s, e, Kind::kAll);
    return;
  }
  // Inside the period: a table whose key field is the same at both ends gets
  // the exact length under the key of the start. Only that field is compared:
  // a stretch from the 5th of one month to the 5th of the next is "the same
  // day", as the report has always counted it.
  const CivilFields a = cal_.Civil(s.zone(), s.unix_seconds());
  const CivilFields b = cal_.Civil(e.zone(), e.unix_seconds());
  const int64_t exact = e.Sub(s).count();
  const std::pair<Kind, bool> same[] = {
      {Kind::kYearly, a.year == b.year},
      {Kind::kMonthly, a.month == b.month},
      {Kind::kWeekly, a.iso_week == b.iso_week},
      {Kind::kWeekday, a.weekday == b.weekday},
      {Kind::kDaily, a.day == b.day},
      {Kind::kHourly, a.hour == b.hour},
  };
  for (const auto& [kind, equal] : same) {
    if (equal) {
      tables_.Add(kind, a, exact);
    } else {
      updateAggr(s, e, kind);
    }
  }
}

Report Computation::finish() {
  Report report;
  Summary& summary = report.summary;
  for (const auto& [list, d] : list_times_) {
    if (*list && !(*list)->empty()) {
      for (const std::string& tag : **list) {
        Duration& sum = summary.tags[tag];
        sum = Duration(WrapAdd(sum.count(), d));
      }
    } else {
      Duration& sum = summary.tags["uncategorized"];
      sum = Duration(WrapAdd(sum.count(), d));
    }
  }
  summary.total_time = Duration(total_);
  summary.completed = completed_;
  summary.abandoned = abandoned_;
  // Whole days of the period: its length in hours rounded to the nearest
  // hour, divided by 24 (a period from 00:00:00 to 23:59:59 is one day). A
  // period under 23.5 hours comes out as 0 days and is taken as one, so that
  // the averages equal the totals.
  const int64_t length = E_.Sub(S_).count();
  constexpr int64_t kHourNs = 3'600'000'000'000;
  const double hours = static_cast<double>(length / kHourNs) +
                       static_cast<double>(length % kHourNs) / static_cast<double>(kHourNs);
  int64_t days = static_cast<int64_t>(std::round(hours)) / 24;
  if (days == 0) days = 1;
  const auto per_day = static_cast<double>(days);
  summary.avg_time = Duration(static_cast<int64_t>(static_cast<double>(total_) / per_day));
  summary.avg_completed =
      static_cast<int64_t>(std::round(static_cast<double>(completed_) / per_day));
  summary.avg_abandoned =
      static_cast<int64_t>(std::round(static_cast<double>(abandoned_) / per_day));

  report.aggregates = tables_.Publish();
  report.last_day_timeline = std::move(last_day_);
  report.start_time = S_;
  report.end_time = E_;
  return report;
}

// The period's start: opts' own, or for "all-time" (a zero start) the
// midnight starting the first session's day, or with no sessions the
// period's last day (rather than every day since year 1).
Instant periodStart(const config::FilterConfig& filter, const Stamp* first) {
  if (!filter.start_time.IsZero()) return filter.start_time;
  return timeutil::RoundToStart(first != nullptr ? first->ToInstant() : filter.end_time);
}

// Today, for the daily table's bound: nullopt without a clock, or when the
// report isn't bounded by the history.
std::optional<Instant> today(const ReportOptions& options) {
  if (!options.within_history || options.clock == nullptr) return std::nullopt;
  return options.clock->Now().StripMonotonic();
}

}  // namespace

Report Compute(const std::vector<models::Session>& sessions, const ReportOptions& options,
               const std::optional<Instant>& first_session) {
  const Stamp first = sessions.empty() ? Stamp{} : Stamp::Of(sessions.front().start_time);
  Computation c(periodStart(options.filter, sessions.empty() ? nullptr : &first),
                options.filter.end_time, options.within_history ? first_session : std::nullopt,
                today(options));
  std::vector<StretchStamps> stretches;
  for (const models::Session& s : sessions) {
    stretches.clear();
    for (const models::SessionTimeline& t : s.timeline) {
      stretches.push_back({Stamp::Of(t.start_time), Stamp::Of(t.end_time)});
    }
    const SessionEntry entry{Stamp::Of(s.start_time), &s.tags, s.completed, Stamp::Of(s.end_time)};
    c.add(entry, stretches);
    if (options.daily_work != nullptr) options.daily_work->Add(stretches, s.completed, entry.end);
  }
  return c.finish();
}

Report Compute(store::DB& store, const ReportOptions& options) {
  // The period may begin with the first session ("all-time"), so the
  // computation starts with it. The tag lists the sessions point into live
  // until the report is finished.
  TagLists lists;
  const std::optional<Instant> first =
      options.within_history ? FirstSessionStart(store) : std::optional<Instant>();
  const std::optional<Instant> now = today(options);
  std::optional<Computation> c;
  ForEachStoredSession(store, options.filter, lists,
                       [&](const SessionEntry& session, std::span<const StretchStamps> stretches) {
                         if (!c) {
                           c.emplace(periodStart(options.filter, &session.start),
                                     options.filter.end_time, first, now);
                         }
                         c->add(session, stretches);
                         if (options.daily_work != nullptr) {
                           options.daily_work->Add(stretches, session.completed, session.end);
                         }
                       });
  if (!c) c.emplace(periodStart(options.filter, nullptr), options.filter.end_time, first, now);
  return c->finish();
}

}  // namespace pomly::stats
