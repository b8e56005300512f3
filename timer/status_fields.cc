/*
 * Builds the list of named values that a status display draws on, either from a running session's
 * status or from the day's figures alone. Both builders size the list to one null slot per table
 * entry and then fill slots by name, so a value that isn't known stays null when a builder returns
 * early. The day's and the goal's slots are filled by one shared helper in both states.
 */
#include "timer/status_fields.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "internal/models/timer_config.h"
#include "internal/timeutil/duration.h"
#include "internal/timeutil/format.h"
#include "timer/session.h"
#include "timer/today.h"

namespace pomly::timer {
namespace {

// Gives the table's size for an unknown name, which Find turns into nullptr. The writers below use
// the result unchecked, so their literals must match the table's spelling exactly.
constexpr size_t indexOf(std::string_view name) {
  for (size_t i = 0; i < kStatusFields.size(); ++i) {
    if (kStatusFields[i].name == name) return i;
  }
  return kStatusFields.size();
}

// Fills the day's fields from the progress made and the goal.
void setDay(std::vector<FieldValue>& v, const std::optional<models::DayProgress>& day,
            const std::optional<models::DailyGoal>& goal) {
  // Without the day's progress the goal's fields stay null too, since they are worked out from
  // both.
  if (!day) return;
  v[indexOf("today")] = FieldValue::Text(models::WorkText(day->worked));
  v[indexOf("today_sessions")] = FieldValue::Number(day->sessions);
  if (!goal) return;
  v[indexOf("goal")] = FieldValue::Text(models::ProgressText(*goal, *day));
  v[indexOf("goal_percent")] = FieldValue::Number(models::Percent(*goal, *day));
}

}  // namespace

std::string FieldValue::Shown() const {
  switch (type) {
    case Type::kText:
      return text;
    case Type::kNumber:
      return std::to_string(number);
    case Type::kNull:
      break;
  }
  return {};
}

const FieldValue* StatusFields::Find(std::string_view name) const {
  const size_t i = indexOf(name);
  // Checked against values, not the table, so a StatusFields whose list was never filled gives
  // nullptr for every name.
  return i < values.size() ? &values[i] : nullptr;
}

std::string_view KindId(std::string_view name) {
  if (name == models::kWork) return "work";
  if (name == models::kShortBreak) return "short-break";
  if (name == models::kLongBreak) return "long-break";
  return {};
}

StatusFields RunningStatus(const Status& s, const timeutil::Instant& now,
                           const std::optional<models::DailyGoal>* goal_override) {
  StatusFields f;
  f.css_class = std::string(KindId(s.name));
  std::vector<FieldValue>& v = f.values;
  v.resize(kStatusFields.size());

  // The same rounding as the status line: halves away from zero, never below zero.
  const double left_exact = std::max(0.0, timeutil::Seconds(s.end_time.Sub(now)));
  // With 17 min 4.6 s left this is 1025, shown below as 17:05; minutes don't wrap into hours, so
  // 90 minutes show as 90:00.
  const auto left = static_cast<int64_t>(std::round(left_exact));
  v[indexOf("name")] = FieldValue::Text(s.name);
  v[indexOf("kind")] = FieldValue::Text(f.css_class);
  v[indexOf("label")] = FieldValue::Text(SessionLabel(s.name, s.work_cycle, s.long_break_interval));
  v[indexOf("remaining")] = FieldValue::Text(fmt::format("{:02d}:{:02d}", left / 60, left % 60));
  // Adding 59 makes the division round up: 1025 s gives 18, exactly 1020 s gives 17, and 0 stays
  // 0.
  v[indexOf("remaining_minutes")] = FieldValue::Number((left + 59) / 60);
  v[indexOf("cycle")] = FieldValue::Number(s.work_cycle);
  v[indexOf("interval")] = FieldValue::Number(s.long_break_interval);
  v[indexOf("tags")] = FieldValue::Text(s.tags ? fmt::format("{}", fmt::join(*s.tags, ", ")) : "");

  const std::optional<StatusDetail>& d = s.detail;
  const bool clock24 = d && d->twenty_four_hour_clock;
  v[indexOf("end")] = FieldValue::Text(clock24 ? timeutil::FormatClock24(s.end_time)
                                               : timeutil::FormatClock12(s.end_time));
  if (!d) return f;

  // Keeps a zero duration from being divided by; percent then stays null.
  if (d->duration.count() > 0) {
    const double total = timeutil::Seconds(d->duration);
    const double done = std::clamp((total - left_exact) / total, 0.0, 1.0);
    // Cut off, not rounded, so 100 appears only at the very end: with 0.4 s left of 25 minutes the
    // clock reads 00:00 and this is 99.
    v[indexOf("percent")] = FieldValue::Number(static_cast<int64_t>(done * 100));
  }

  const std::optional<models::DailyGoal>& goal = goal_override ? *goal_override : d->daily_goal;
  // Timer::start leaves the day empty when it couldn't read the day's work; the fields then stay
  // null instead of showing a misleading zero.
  if (d->day.empty()) return f;
  // Days are compared as text below, so the pattern must stay the one Timer::start writes.
  const Day today = DayOf(now);
  models::DayProgress p;
  // Figures of an earlier day (the session runs past midnight) don't count.
  if (d->day == timeutil::Format(today.start, "%Y-%m-%d")) {
    p.worked = d->day_work;
    p.sessions = d->day_sessions;
  }
  if (s.name == models::kWork) {
    // Time after the session's planned end isn't counted as work. A stretch begun at 23:50 and
    // read at 00:10 adds 10 minutes to the new day.
    const timeutil::Instant until = now.Before(s.end_time) ? now : s.end_time;
    p.worked += models::OverlapWithDay(d->stretch_start, until, today.start, today.end);
  }
  setDay(v, p, goal);
  return f;
}

StatusFields IdleStatus(const std::optional<models::DayProgress>& today,
                        const std::optional<models::DailyGoal>& goal) {
  StatusFields f;
  f.css_class = "idle";
  f.values.resize(kStatusFields.size());
  // The remaining session fields stay null, which the JSON form writes as null and a template
  // shows as empty.
  f.values[indexOf("kind")] = FieldValue::Text("idle");
  setDay(f.values, today, goal);
  return f;
}

}  // namespace pomly::timer
