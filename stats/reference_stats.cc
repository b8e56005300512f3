/*
 * Computes a report from a list of sessions, adding exact lengths where it can and walking minute
 * by minute elsewhere. ReferenceCompute settles the period, and a Reference bound to that report
 * then fills in the summary, the aggregates and the last-day timeline. In both passes a stretch
 * that touches or crosses a bound of the period counts in whole minutes. One strictly inside
 * counts exactly, except in tables where its two ends differ.
 */
#include "stats/reference_stats.h"

#include <date/date.h>
#include <fmt/format.h>

#include <cmath>
#include <string>

#include "internal/timeutil/calendar.h"
#include "internal/timeutil/format.h"

namespace pomly::stats::testing {
namespace {

using timeutil::Duration;
using timeutil::Instant;

constexpr Duration kMinute = std::chrono::minutes(1);

// Adds through unsigned values, so an overflow wraps around instead of being undefined: the
// largest int64_t plus 1 gives the smallest.
int64_t wrapAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

void add(Table& table, const std::string& key, Duration d) {
  Duration& slot = table[key];
  slot = Duration(wrapAdd(slot.count(), d.count()));
}

std::string yearKey(const Instant& t) { return fmt::format("{}", t.Year()); }
// The name alone, without a year: March 2023 and March 2024 share one entry.
std::string monthKey(const Instant& t) { return std::string(timeutil::MonthName(t.Month())); }
// Takes the year from the ISO week, not from the date: 30 December 2024 gives "2025-W1".
std::string weekKey(const Instant& t) {
  const timeutil::IsoWeek w = timeutil::IsoWeekOf(t);
  return fmt::format("{}-W{}", w.year, w.week);
}
std::string weekdayKey(const Instant& t) { return std::string(timeutil::WeekdayName(t.Weekday())); }
std::string dayKey(const Instant& t) { return timeutil::Format(t, "%Y-%m-%d"); }
std::string hourKey(const Instant& t) { return timeutil::Format(t, "%H:00"); }

enum class Kind { kAll, kYearly, kMonthly, kWeekly, kWeekday, kDaily, kHourly };

class Reference {
 public:
  Reference(Report& st, const std::vector<models::Session>& sessions)
      : st_(st), sessions_(sessions), S_(st.start_time), E_(st.end_time) {}

  // The time of a session that falls in the period. A walked step counts a full minute when its
  // start lies from S_ to E_, both included: with S_ at 00:00:00, a stretch from 23:58:30 to
  // 00:00:45 has steps at 23:58:30, 23:59:30 and 00:00:30, and only the last adds its minute.
  Duration getSessionDuration(const models::Session& session) const {
    Duration sum{0};
    for (const auto& t : session.timeline) {
      if (t.start_time.After(S_) && t.end_time.Before(E_)) {
        sum = Duration(wrapAdd(sum.count(), t.end_time.Sub(t.start_time).count()));
        continue;
      }
      for (Instant d = t.start_time; d.Before(t.end_time); d = d.Add(kMinute)) {
        if (!d.Before(S_)) {
          // Leaves the whole session, not just this stretch; in a timeline in time order, later
          // stretches begin after E_ too and would add nothing.
          if (d.After(E_)) return sum;
          sum = Duration(wrapAdd(sum.count(), kMinute.count()));
        }
      }
    }
    return sum;
  }

  void computeSummary() {
    Summary s;
    for (const models::Session& session : sessions_) {
      const Duration d = getSessionDuration(session);
      if (session.tags && !session.tags->empty()) {
        // Each tag gets the session's full time, so the tag totals can add up to more than
        // total_time.
        for (const std::string& tag : *session.tags) add(s.tags, tag, d);
      } else {
        add(s.tags, "uncategorized", d);
      }
      s.total_time = Duration(wrapAdd(s.total_time.count(), d.count()));
      (session.completed ? s.completed : s.abandoned)++;
    }
    const Duration length = E_.Sub(S_);
    const int64_t hour = 3'600'000'000'000;
    const double hours = static_cast<double>(length.count() / hour) +
                         static_cast<double>(length.count() % hour) / 3.6e12;
    // Rounding to whole hours first makes up for an end at 23:59:59: seven such days are 167.9997
    // hours, which round to 168 and give 7, where cutting off would give 6. A period that gives 0
    // counts as one day, which also keeps the divisions below from dividing by zero.
    int64_t days = static_cast<int64_t>(std::round(hours)) / 24;
    if (days == 0) days = 1;
    s.avg_time = Duration(static_cast<int64_t>(static_cast<double>(s.total_time.count()) /
                                               static_cast<double>(days)));
    // Counts round to the nearest, halves upward (10 sessions in 4 days give 3), while avg_time
    // above drops the fraction.
    s.avg_completed = std::llround(static_cast<double>(s.completed) / static_cast<double>(days));
    s.avg_abandoned = std::llround(static_cast<double>(s.abandoned) / static_cast<double>(days));
    st_.summary = s;
  }

  // Credits each minute to the key its step starts in: 09:58:30 to 10:01:00 gives two minutes to
  // "09:00" and one to "10:00".
  void updateAggr(const Instant& s, const Instant& e, Aggregates& a, Kind kind) const {
    for (Instant d = s; d.Before(e); d = d.Add(kMinute)) {
      if (d.Before(S_)) continue;
      if (d.After(E_)) return;
      if (kind == Kind::kAll || kind == Kind::kYearly) add(a.yearly, yearKey(d), kMinute);
      if (kind == Kind::kAll || kind == Kind::kMonthly) add(a.monthly, monthKey(d), kMinute);
      if (kind == Kind::kAll || kind == Kind::kWeekly) add(a.weekly, weekKey(d), kMinute);
      if (kind == Kind::kAll || kind == Kind::kWeekday) add(a.weekday, weekdayKey(d), kMinute);
      if (kind == Kind::kAll || kind == Kind::kDaily) add(a.daily, dayKey(d), kMinute);
      if (kind == Kind::kAll || kind == Kind::kHourly) add(a.hourly, hourKey(d), kMinute);
    }
  }

  void computeAggregates() {
    Aggregates a;
    // Date by date from S's: the first instant of each, while before E; a
    // date that the zone skipped begins on a later date and has no entry.
    const timeutil::Civil sc = S_.ToCivil();
    // Steps by calendar date rather than by 24 hours, so days of 23 or 25 hours neither skip nor
    // repeat a date. The only way out is the break at E_.
    for (date::sys_days day = date::year{sc.year} / sc.month / sc.day;; day += date::days{1}) {
      const date::year_month_day ymd{day};
      const int y = static_cast<int>(ymd.year());
      const int m = static_cast<int>(static_cast<unsigned>(ymd.month()));
      const int dd = static_cast<int>(static_cast<unsigned>(ymd.day()));
      const Instant d = timeutil::DateStart(y, m, dd, S_.zone());
      if (!d.Before(E_)) break;
      if (d.Day() == dd) a.daily[dayKey(d)] = Duration(0);
    }
    // Weekdays and hours are listed even with no time in them; years, months and weeks appear only
    // once time is added.
    for (int i = 0; i < 7; ++i) a.weekday[std::string(timeutil::WeekdayName(i))] = Duration(0);
    for (int h = 0; h < 24; ++h) a.hourly[fmt::format("{:02}:00", h)] = Duration(0);
    std::vector<Timeline> last_day;
    const Instant L = timeutil::RoundToStart(E_);
    for (const models::Session& session : sessions_) {
      for (const auto& t : session.timeline) {
        const Instant& s = t.start_time;
        const Instant& e = t.end_time;
        if (e.After(L)) {
          for (Instant d = s; d.Before(e); d = d.Add(kMinute)) {
            if (!d.Before(L)) {
              // The entry starts at the first step not before L, not at L itself: with L at
              // 00:00:00, a stretch from 23:58:30 to 00:10:00 is entered at 00:00:30 with 9:30
              // left.
              last_day.push_back(Timeline{d, session.tags, e.Sub(d)});
              break;
            }
          }
        }
        // The same test as in getSessionDuration, so a stretch counted by minutes there is counted
        // by minutes in every table here.
        if (!(s.After(S_) && e.Before(E_))) {
          updateAggr(s, e, a, Kind::kAll);
          continue;
        }
        const Duration exact = e.Sub(s);
        const timeutil::Civil cs = s.ToCivil();
        const timeutil::Civil ce = e.ToCivil();
        // Each table decides for itself: 09:58:30 to 10:01:00 adds an exact 2:30 to its day, but
        // walked minutes to its hours.
        if (cs.year == ce.year) {
          add(a.yearly, yearKey(s), exact);
        } else {
          updateAggr(s, e, a, Kind::kYearly);
        }
        if (cs.month == ce.month) {
          add(a.monthly, monthKey(s), exact);
        } else {
          updateAggr(s, e, a, Kind::kMonthly);
        }
        if (timeutil::IsoWeekOf(s).week == timeutil::IsoWeekOf(e).week) {
          add(a.weekly, weekKey(s), exact);
        } else {
          updateAggr(s, e, a, Kind::kWeekly);
        }
        if (cs.weekday == ce.weekday) {
          add(a.weekday, weekdayKey(s), exact);
        } else {
          updateAggr(s, e, a, Kind::kWeekday);
        }
        if (cs.day == ce.day) {
          add(a.daily, dayKey(s), exact);
        } else {
          updateAggr(s, e, a, Kind::kDaily);
        }
        if (cs.hour == ce.hour) {
          add(a.hourly, hourKey(s), exact);
        } else {
          updateAggr(s, e, a, Kind::kHourly);
        }
      }
    }
    st_.aggregates = std::move(a);
    st_.last_day_timeline = std::move(last_day);
  }

 private:
  Report& st_;
  const std::vector<models::Session>& sessions_;
  // Copied at construction, so the report's start and end must be set before a Reference is made.
  const Instant S_;
  const Instant E_;
};

}  // namespace

// Reads only the two times of the filter; its tags aren't applied, so the sessions must come
// already selected.
Report ReferenceCompute(const config::FilterConfig& filter,
                        const std::vector<models::Session>& sessions) {
  Report st;
  st.start_time = filter.start_time;
  // Without a start, the period begins with the first session in the list, which must therefore be
  // the earliest; with no sessions it begins from the end time.
  if (st.start_time.IsZero()) {
    st.start_time =
        timeutil::RoundToStart(sessions.empty() ? filter.end_time : sessions.front().start_time);
  }
  st.end_time = filter.end_time;
  Reference r(st, sessions);
  r.computeSummary();
  r.computeAggregates();
  return st;
}

}  // namespace pomly::stats::testing
