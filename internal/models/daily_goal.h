// The daily goal: how much work a day should hold, either a length of work
// ("4h") or a number of completed work sessions ("8"), and a day's progress
// toward it. The goal comes from the settings file or a flag of the current
// run; it is never stored with a timer. Its JSON form, written into the
// status file and the statistics document, is
// {"kind":"duration","target":<nanoseconds>} or
// {"kind":"sessions","target":<count>}.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "internal/json/reader.h"
#include "internal/json/writer.h"
#include "internal/models/session.h"
#include "internal/timeutil/instant.h"

namespace pomly::models {

struct DailyGoal {
  enum class Kind { kDuration, kSessions };
  Kind kind = Kind::kSessions;
  timeutil::Duration duration{0};  // the target of a kDuration goal, > 0
  int64_t sessions = 0;            // the target of a kSessions goal, > 0

  friend bool operator==(const DailyGoal&, const DailyGoal&) = default;
};

// One day's work: the time worked inside the day and the work sessions that
// were completed (ended) inside it.
struct DayProgress {
  timeutil::Duration worked{0};
  int64_t sessions = 0;

  friend bool operator==(const DayProgress&, const DayProgress&) = default;
};

// A local calendar day: its first instant and the first instant of the next
// day (23 or 25 hours later on clock-change days).
struct Day {
  timeutil::Instant start;
  timeutil::Instant end;
};
// The local day that holds t.
[[nodiscard]] Day LocalDayOf(const timeutil::Instant& t);
// The local day before day.
[[nodiscard]] Day DayBefore(const Day& day);

// Reads a goal as typed in the settings file or on the command line: a plain
// positive integer is a number of work sessions ("8"), a duration text a
// length of work ("4h", "3h30m"). An empty text and "off" mean no goal
// (nullopt). Throws pomly::Error (kInvalid) for anything else, zero and
// negative goals included, with a text that says what is expected.
[[nodiscard]] std::optional<DailyGoal> ParseDailyGoal(std::string_view text);

// Adds to p what session contributes to the day [day_start, day_end): the part
// of each stretch inside it, and one session when the session is completed and
// its end lies inside it. Stretches are compared by their wall-clock times.
void AddToDay(DayProgress& p, const Session& session, const timeutil::Instant& day_start,
              const timeutil::Instant& day_end);
// The part of the stretch [start, end) that lies inside [day_start, day_end).
[[nodiscard]] timeutil::Duration OverlapWithDay(const timeutil::Instant& start,
                                                const timeutil::Instant& end,
                                                const timeutil::Instant& day_start,
                                                const timeutil::Instant& day_end);

// Whether p reaches goal.
[[nodiscard]] bool Met(const DailyGoal& goal, const DayProgress& p);
// How far p is toward goal, in whole percent rounded down and capped at 100
// (100 exactly when the goal is met).
[[nodiscard]] int64_t Percent(const DailyGoal& goal, const DayProgress& p);
// "3/8" for a goal of sessions, "2h05m/4h" for a goal of time.
[[nodiscard]] std::string ProgressText(const DailyGoal& goal, const DayProgress& p);
// A length of work as a status bar shows it, whole minutes rounded down:
// "0m", "45m", "2h05m", "4h".
[[nodiscard]] std::string WorkText(timeutil::Duration d);

// The JSON form (see the top of this file).
void Encode(json::Writer& w, const DailyGoal& goal);
// Reads the JSON form; null gives nullopt. Throws pomly::Error (kCorrupt) for
// any other value, an unknown kind and a target below 1.
[[nodiscard]] std::optional<DailyGoal> DecodeDailyGoal(json::Value& v);

}  // namespace pomly::models
