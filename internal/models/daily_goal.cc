/*
 * Turns a typed or stored goal into a kind with its target, and sums sessions into a day's
 * progress to measure against it. The caller takes the bounds of a day, passes each session once
 * through AddToDay, then asks for the percentage or the text. Days are half-open, so work that
 * crosses midnight is split between two days without overlap. Both readers refuse targets below
 * one, which the division in Percent relies on.
 */
#include "internal/models/daily_goal.h"

#include <fmt/format.h>

#include <algorithm>

#include "internal/errors/error.h"
#include "internal/timeutil/calendar.h"
#include "internal/timeutil/duration.h"

namespace pomly::models {
namespace {

using std::chrono::hours;
using std::chrono::minutes;

constexpr std::string_view kKindDuration = "duration";
constexpr std::string_view kKindSessions = "sessions";

Error invalidGoal(std::string_view text) {
  return Errorf(Code::kInvalid,
                "invalid daily goal {:?}: use a length of work such as 4h or a number of work "
                "sessions such as 8",
                text);
}

bool isDigits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Returns a reference to one of its arguments, so a caller passing temporaries must copy the
// result within the same expression, as OverlapWithDay does.
const timeutil::Instant& later(const timeutil::Instant& a, const timeutil::Instant& b) {
  return a.After(b) ? a : b;
}
const timeutil::Instant& earlier(const timeutil::Instant& a, const timeutil::Instant& b) {
  return a.Before(b) ? a : b;
}

}  // namespace

// With a one-hour clock change in the morning, twelve hours after the start reads 13:00 or 11:00,
// still the same date.
Day LocalDayOf(const timeutil::Instant& t) {
  const timeutil::Instant start = timeutil::RoundToStart(t.StripMonotonic().Local());
  // Noon is on the same date whatever the clock changes of the day; the next
  // date's start follows from it.
  const timeutil::Instant next = timeutil::RoundToStart(start.Add(hours(12)).AddDate(0, 0, 1));
  return {start, next};
}

// One second before the start is in the previous day whatever its length; going back 24 hours
// would skip over a 23-hour day.
Day DayBefore(const Day& day) { return LocalDayOf(day.start.Add(-std::chrono::seconds(1))); }

std::optional<DailyGoal> ParseDailyGoal(std::string_view text) {
  if (text.empty() || text == "off") return std::nullopt;
  DailyGoal goal;
  // Bare digits are settled here, before the duration parser sees them. Six digits at most leaves
  // counts from 1 to 999999, and leading zeros use up that length too.
  if (isDigits(text)) {
    // Beyond any real day's count; also keeps the number inside int64.
    if (text.size() > 6 || std::stoll(std::string(text)) < 1) throw invalidGoal(text);
    goal.kind = DailyGoal::Kind::kSessions;
    goal.sessions = std::stoll(std::string(text));
    return goal;
  }
  try {
    goal.duration = timeutil::ParseDuration(text);
  } catch (const Error&) {
    throw invalidGoal(text);
  }
  // A zero length such as "0h" is no target: any progress would meet it.
  if (goal.duration.count() <= 0) throw invalidGoal(text);
  goal.kind = DailyGoal::Kind::kDuration;
  return goal;
}

timeutil::Duration OverlapWithDay(const timeutil::Instant& start, const timeutil::Instant& end,
                                  const timeutil::Instant& day_start,
                                  const timeutil::Instant& day_end) {
  const timeutil::Instant from = later(start.StripMonotonic(), day_start.StripMonotonic());
  const timeutil::Instant to = earlier(end.StripMonotonic(), day_end.StripMonotonic());
  // Stretches outside the day, or with their ends reversed, give zero, not a negative length that
  // would take time off the day's sum.
  if (!to.After(from)) return timeutil::Duration(0);
  return to.Sub(from);
}

void AddToDay(DayProgress& p, const Session& session, const timeutil::Instant& day_start,
              const timeutil::Instant& day_end) {
  // Time counts whether or not the session was completed, and pauses between stretches add
  // nothing.
  for (const SessionTimeline& t : session.timeline) {
    p.worked += OverlapWithDay(t.start_time, t.end_time, day_start, day_end);
  }
  // A session ending exactly at midnight belongs to the day that begins then, so no session is
  // counted in two adjacent days.
  if (session.completed && !session.end_time.Before(day_start) &&
      session.end_time.Before(day_end)) {
    ++p.sessions;
  }
}

bool Met(const DailyGoal& goal, const DayProgress& p) {
  return goal.kind == DailyGoal::Kind::kSessions ? p.sessions >= goal.sessions
                                                 : p.worked >= goal.duration;
}

int64_t Percent(const DailyGoal& goal, const DayProgress& p) {
  if (Met(goal, p)) return 100;
  // Both targets are above zero; what is done is below them here.
  const double done = goal.kind == DailyGoal::Kind::kSessions
                          ? static_cast<double>(p.sessions) / static_cast<double>(goal.sessions)
                          : timeutil::Seconds(p.worked) / timeutil::Seconds(goal.duration);
  // Truncates: 3 of 8 sessions is 37.5 and gives 37. The upper bound keeps 100 for goals that are
  // met, even if the floating-point result rounds up.
  return std::clamp<int64_t>(static_cast<int64_t>(done * 100), 0, 99);
}

std::string WorkText(timeutil::Duration d) {
  const int64_t total = std::max<int64_t>(0, std::chrono::duration_cast<minutes>(d).count());
  const int64_t h = total / 60;
  const int64_t m = total % 60;
  if (h == 0) return fmt::format("{}m", m);
  if (m == 0) return fmt::format("{}h", h);
  // Pads the minutes to two digits: 125 minutes split into 2 and 5 and read "2h05m".
  return fmt::format("{}h{:02d}m", h, m);
}

std::string ProgressText(const DailyGoal& goal, const DayProgress& p) {
  if (goal.kind == DailyGoal::Kind::kSessions) {
    return fmt::format("{}/{}", p.sessions, goal.sessions);
  }
  return WorkText(p.worked) + "/" + WorkText(goal.duration);
}

void Encode(json::Writer& w, const DailyGoal& goal) {
  w.BeginObject();
  w.Key("kind");
  const bool sessions = goal.kind == DailyGoal::Kind::kSessions;
  w.String(sessions ? kKindSessions : kKindDuration);
  w.Key("target");
  w.Int(sessions ? goal.sessions : goal.duration.count());
  w.EndObject();
}

std::optional<DailyGoal> DecodeDailyGoal(json::Value& v) {
  if (json::IsNull(v)) return std::nullopt;
  std::string kind;
  int64_t target = 0;
  // Members may come in either order, so both are collected before the check; a missing one leaves
  // an empty kind or a zero target, and fails it.
  json::ForEachMember(v, [&](std::string_view key, json::Value& m) {
    if (key == "kind") {
      kind = json::GetString(m);
    } else if (key == "target") {
      target = json::GetInt(m);
    }
  });
  if ((kind != kKindDuration && kind != kKindSessions) || target < 1) {
    throw Errorf(Code::kCorrupt, "invalid daily goal: kind {:?}, target {}", kind, target);
  }
  DailyGoal goal;
  if (kind == kKindSessions) {
    goal.kind = DailyGoal::Kind::kSessions;
    goal.sessions = target;
  } else {
    goal.kind = DailyGoal::Kind::kDuration;
    goal.duration = timeutil::Duration(target);
  }
  return goal;
}

}  // namespace pomly::models
