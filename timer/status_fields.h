// The named fields a status bar can show, in both of the bar's states:
// a timer counting down (read from the status file) and no timer counting
// down (the day's figures read from the store). The templates of
// `status --format` and the JSON form of `status --json` are filled from
// them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/models/daily_goal.h"
#include "internal/timeutil/instant.h"
#include "timer/status.h"

namespace pomly::timer {

// One field: its name and what it holds, with an example, for help texts.
struct FieldInfo {
  std::string_view name;
  std::string_view about;
};

// Every field, in the order the JSON form writes them.
inline constexpr std::array<FieldInfo, 14> kStatusFields = {{
    {"name", "the session: Work session, Short break or Long break"},
    {"kind", "work, short-break or long-break; idle when no timer counts down"},
    {"label", "the status line's label: [Work 2/4], [Short break], [Long break]"},
    {"remaining", "time left, minutes and seconds: 17:05"},
    {"remaining_minutes", "minutes left, rounded up: 18"},
    {"end", "when the session ends, by the timer's clock setting: 14:25:00 or 02:25:00 PM"},
    {"cycle", "the work session's place in the cycle: 2"},
    {"interval", "work sessions before a long break: 4"},
    {"tags", "the session's tags: maths, reading"},
    {"percent", "how much of the session has passed, 0-100: 31"},
    {"today", "work today, the running session included: 2h05m"},
    {"today_sessions", "work sessions completed today: 3"},
    {"goal", "progress toward the daily goal: 3/8 or 2h05m/4h (empty without a goal)"},
    {"goal_percent", "progress toward the daily goal, 0-100: 37"},
}};

// A field's value: a text, a number, or nothing (a field that has no value in
// this state, shown as an empty text and written as JSON null).
struct FieldValue {
  enum class Type { kNull, kText, kNumber };
  Type type = Type::kNull;
  std::string text{};
  int64_t number = 0;

  [[nodiscard]] static FieldValue Text(std::string s) { return {Type::kText, std::move(s), 0}; }
  [[nodiscard]] static FieldValue Number(int64_t n) { return {Type::kNumber, {}, n}; }
  // The value as a template shows it.
  [[nodiscard]] std::string Shown() const;

  friend bool operator==(const FieldValue&, const FieldValue&) = default;
};

// The fields of one moment, with the state's class for bars that style by it
// (work, short-break, long-break, idle).
struct StatusFields {
  std::string css_class;
  std::vector<FieldValue> values;  // one per kStatusFields entry, same order

  // The value of the field named name; nullptr for a name that is not one.
  [[nodiscard]] const FieldValue* Find(std::string_view name) const;
};

// The fields while a timer counts s down at now. *goal_override, when
// goal_override is not null, replaces the status file's own daily goal (a
// --daily-goal flag of the status command; nullopt for "off").
// The day's figures are those of the status file, plus the running stretch
// for a work session; after midnight only what lies in the new day counts.
// A status file without a detail (an older version's) leaves the day's
// fields, percent and the goal's empty.
[[nodiscard]] StatusFields RunningStatus(const Status& s, const timeutil::Instant& now,
                                         const std::optional<models::DailyGoal>* goal_override);

// The fields with no timer counting down: kind "idle", the session's fields
// empty, the day's figures from today (empty when nullopt) and the goal.
[[nodiscard]] StatusFields IdleStatus(const std::optional<models::DayProgress>& today,
                                      const std::optional<models::DailyGoal>& goal);

// The status-bar kind of a session kind: "work", "short-break",
// "long-break"; empty for any other text.
[[nodiscard]] std::string_view KindId(std::string_view name);

}  // namespace pomly::timer
