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
#include <cmath>
#include <unordered_map>

#include "internal/timeutil/calendar.h"
#include "stats/calendar.h"
#include "stats/stats.h"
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

// The instant of step k from s, in s's zone.
Instant stepAt(const Instant& s, int64_t k) {
  return Instant::FromUnix(s.unix_seconds() + 60 * k, s.nanos(), s.zone());
}

// One run of Compute: the period S..E and the caches it fills.
class Computation {
 public:
  explicit Computation(Stats& st) : st_(st), S_(st.opts.start_time), E_(st.opts.end_time) {}

  void computeSummary();
  void computeAggregates();

 private:
  Duration getSessionDuration(const models::Session& session);
  void updateAggr(const Instant& s, const Instant& e, Kind kind);
  void addStretch(const Instant& s, const Instant& e);

  Stats& st_;
  const Instant S_;
  const Instant E_;
  CalendarCache cal_;
  Tables tables_;
};

Duration Computation::getSessionDuration(const models::Session& session) {
  int64_t sum = 0;
  for (const models::SessionTimeline& t : session.timeline) {
    const Instant& s = t.start_time;
    const Instant& e = t.end_time;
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
    if (last > first) sum = WrapAdd(sum, (std::min(last, n) - first) * kMinuteNs);
    if (last < n) break;
  }
  return Duration(sum);
}

void Computation::computeSummary() {
  // Tags by their text in the sessions, which outlive this.
  std::unordered_map<std::string_view, int64_t> tags;
  int64_t total = 0;
  int64_t completed = 0;
  int64_t abandoned = 0;
  for (const models::Session& s : *st_.sessions) {
    const int64_t d = getSessionDuration(s).count();
    if (s.tags && !s.tags->empty()) {
      for (const std::string& tag : *s.tags) tags[tag] = WrapAdd(tags[tag], d);
    } else {
      tags["uncategorized"] = WrapAdd(tags["uncategorized"], d);
    }
    total = WrapAdd(total, d);
    (s.completed ? completed : abandoned)++;
  }

  Summary summary;
  for (const auto& [tag, d] : tags) summary.tags.emplace(tag, Duration(d));
  summary.total_time = Duration(total);
  summary.completed = completed;
  summary.abandoned = abandoned;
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
  summary.avg_time = Duration(static_cast<int64_t>(static_cast<double>(total) / per_day));
  summary.avg_completed =
      static_cast<int64_t>(std::round(static_cast<double>(completed) / per_day));
  summary.avg_abandoned =
      static_cast<int64_t>(std::round(static_cast<double>(abandoned) / per_day));
  st_.summary = std::move(summary);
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
    tables_.Add(kind, c, m * kMinuteNs);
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

void Computation::computeAggregates() {
  tables_.Init(cal_, S_, E_);
  std::vector<Timeline> last_day;
  const Instant L = timeutil::RoundToStart(E_);
  for (const models::Session& session : *st_.sessions) {
    for (const models::SessionTimeline& t : session.timeline) {
      const Instant& s = t.start_time;
      const Instant& e = t.end_time;
      if (e.After(L)) {
        // The stretch's first minute step on the last day, if it has one.
        const int64_t k = stepsBefore(s, L);
        if (k < stepsBefore(s, e)) {
          const Instant d = stepAt(s, k);
          last_day.push_back(Timeline{d, &session.tags, e.Sub(d)});
        }
      }
      addStretch(s, e);
    }
  }
  st_.aggregates = tables_.Publish();
  st_.last_day_timeline = std::move(last_day);
}

}  // namespace

void Stats::Compute(std::vector<models::Session> list) {
  sessions = std::make_shared<const std::vector<models::Session>>(std::move(list));
  if (opts.start_time.IsZero()) {
    // "all-time": from the first session's day, or just the period's last
    // day when there are no sessions (rather than every day since year 1).
    opts.start_time =
        timeutil::RoundToStart(sessions->empty() ? opts.end_time : sessions->front().start_time);
  }
  start_time = opts.start_time;
  end_time = opts.end_time;
  Computation c(*this);
  c.computeSummary();
  c.computeAggregates();
}

}  // namespace pomly::stats
