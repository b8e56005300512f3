// One statistics report of the recorded work sessions of a period: total
// time, completed and abandoned sessions, averages per day, time per tag, six
// tables of time per hour, date, weekday, ISO week, month and year, and the
// stretches worked on the period's last day; and the JSON document that
// reports it. A report is a value: Compute makes a new one each time.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/filter.h"
#include "internal/models/daily_goal.h"
#include "internal/models/session.h"
#include "internal/timeutil/clock.h"
#include "internal/timeutil/instant.h"
#include "store/db.h"

namespace pomly::stats {

class DailyWork;

// A table of time per key (an hour, date, tag, ...). Iteration is in byte-wise
// key order, which is the report's order for hours, dates and years.
using Table = std::map<std::string, timeutil::Duration, std::less<>>;

// The six tables of time per unit. Keys:
//   hourly   "09:00" (always the 24 hours "00:00" .. "23:00")
//   daily    "2024-01-19" (every date that got time, and at 0 every other
//            date of the period, or with ReportOptions::within_history those
//            from the store's first session's date up to today)
//   weekday  "Monday" (always the seven names "Sunday" .. "Saturday")
//   weekly   "2024-W3" (ISO year and week, no leading zeros)
//   monthly  "March" (the same month of every year shares one entry)
//   yearly   "2024"
// Calendar fields are read in the zone each instant carries: the stored offset
// of session times. Weekly, monthly and yearly hold only keys that got time.
struct Aggregates {
  Table weekly;
  Table weekday;
  Table daily;
  Table yearly;
  Table monthly;
  Table hourly;
};

// Totals and averages per day of the period.
struct Summary {
  // Time per tag; a session without tags counts as "uncategorized". Every tag
  // of a session gets the session's full time (a tag listed twice, twice).
  Table tags;
  timeutil::Duration total_time{0};
  int64_t completed = 0;
  int64_t abandoned = 0;
  int64_t avg_completed = 0;
  int64_t avg_abandoned = 0;
  timeutil::Duration avg_time{0};
};

// One stretch worked on the last day of the period.
struct Timeline {
  // The stretch's start, or its first minute step on the last day when it
  // began earlier; in the zone of the session's own start.
  timeutil::Instant start_time;
  // The session's tag list (nullopt when the stored session has none).
  std::optional<std::vector<std::string>> tags;
  // From start_time to the stretch's end (not clipped at the period's end).
  timeutil::Duration duration{0};
};

// A name and a time: one element of the report's sorted lists.
struct Record {
  std::string name;
  timeutil::Duration duration{0};

  friend bool operator==(const Record&, const Record&) = default;
};

// What a report is of, and how far its daily table reaches.
struct ReportOptions {
  // The period and the optional tags of the sessions reported. A zero
  // filter.start_time is "all-time": the report's period then starts at the
  // midnight starting the first session's day, or, with no sessions, the
  // midnight starting the day of filter.end_time.
  config::FilterConfig filter;
  // With within_history (the page sets it), the daily table lists the
  // period's dates without time (at 0) only from the date of the store's
  // oldest session up to today, both read in the zone of the period's start:
  // a period reaching back to 1971 or on to the year 9999 costs what the
  // history holds, not what the period spans. The period's bounds, totals
  // and averages are not changed by this. Without it (stats --json), every
  // date of the period is listed, as the document always has.
  bool within_history = false;
  // Says what today is for within_history; null for no bound after. Not
  // owned; must outlive the call of Compute.
  const timeutil::Clock* clock = &timeutil::RealClock();
  // When set, every session the report reads is also added to it (for the
  // streak: WholeDatesOf gives the dates the report sees whole). Not owned.
  DailyWork* daily_work = nullptr;
};

// Where the user stands with the daily goal: the goal (none when not set)
// and the current streak (streak.h).
struct GoalStanding {
  std::optional<models::DailyGoal> daily_goal;
  int64_t streak = 0;
};

// One statistics report.
struct Report {
  // The period as finally used (after the "all-time" rule).
  timeutil::Instant start_time;
  timeutil::Instant end_time;
  Aggregates aggregates;
  // The stretches worked on the last day, in session and stretch order;
  // empty, never absent, when there are none.
  std::vector<Timeline> last_day_timeline;
  Summary summary;
  // Set by the caller that wants it in the document (stats --json); Compute
  // leaves it unset.
  std::optional<GoalStanding> goal{};
};

// The report of the sessions that store's range scan gives for
// options.filter (its period and tags), read straight from their stored
// records, never holding them whole; with within_history, the oldest
// session's start is read from the store (FirstSessionStart). The same
// report as Compute(store.GetSessions(...) for options.filter, options,
// FirstSessionStart(store)), in a fraction of the time and memory for long
// periods. Throws what the scan throws (a record that doesn't decode, a
// closed store). Reads the store in read transactions only, so several
// threads may compute reports of one store at once.
[[nodiscard]] Report Compute(store::DB& store, const ReportOptions& options);

// The report of sessions, which must be what the store's range scan returned
// for options.filter (key order, oldest first); its tags are not applied
// again. first_session is the start of the store's oldest session for
// within_history, or nullopt for no bound before (a store without sessions).
// Cannot fail.
[[nodiscard]] Report Compute(const std::vector<models::Session>& sessions,
                             const ReportOptions& options,
                             const std::optional<timeutil::Instant>& first_session = std::nullopt);

// The JSON document of report: one compact object with the keys start_time,
// end_time, tags, hourly, timeline, daily, weekday, weekly, yearly, monthly,
// totals and averages, lists sorted for display, empty lists written as null
// (except timeline, written as []), "<", ">" and "&" escaped; with a goal
// standing, then "daily_goal" (null, or models::Encode's object) and
// "streak" (days). No line break at the end.
[[nodiscard]] std::string ToJSON(const Report& report);

// The start of db's first session (the one under its first key), read from
// that key alone: db.FirstSessionStart(). Throws what the store throws (a
// closed store).
[[nodiscard]] std::optional<timeutil::Instant> FirstSessionStart(store::DB& db);

}  // namespace pomly::stats
