// Settings of one run of the timer that are never stored with it: the daily
// goal and the command run when a session starts. They come from the
// settings file and the command line of the run only, so a resumed timer
// takes them from the run that resumes it, and the stored timer record keeps
// its exact form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "internal/models/daily_goal.h"
#include "internal/settings/settings.h"

namespace pomly::config {

struct RunSettings {
  std::optional<models::DailyGoal> daily_goal;  // none when not set (or "off")
  std::string session_start_cmd;                // run as each session starts; empty: none
};

// The flags of a run that set them; empty texts leave the file's values.
struct RunFlags {
  std::string daily_goal{};  // "off" clears a goal of the file
  std::string session_start_cmd{};
};

// The run settings from the keys daily_goal and session_start_cmd of s, then
// the flags. Throws pomly::Error (kInvalid) for a goal that doesn't read:
// "config error: daily_goal: <why>" from the file, "--daily-goal: <why>" from
// the flag (models::ParseDailyGoal says why).
[[nodiscard]] RunSettings RunSettingsFrom(const settings::Settings& s, const RunFlags& flags);

// The daily goal for a command that doesn't start a timer (status, stats):
// the flag's when given, else the daily_goal key of the settings file at
// settings_path, else none. A missing settings file is no goal and is not
// created. Throws the goal errors of RunSettingsFrom, and the settings
// reader's for a file that exists but doesn't read.
[[nodiscard]] std::optional<models::DailyGoal> DailyGoalFor(const std::string& settings_path,
                                                            std::string_view flag);

}  // namespace pomly::config
