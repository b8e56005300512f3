/*
 * Works out the daily goal and the session start command of a run, where a flag with any text wins
 * over the settings file. Both entry points parse goals through goalFrom, which puts the source of
 * the text in front of a parse error.
 */
#include "config/run_settings.h"

#include <filesystem>

#include "internal/errors/error.h"

namespace pomly::config {
namespace {

std::optional<models::DailyGoal> goalFrom(std::string_view text, std::string_view where) {
  try {
    return models::ParseDailyGoal(text);
  } catch (const Error& e) {
    throw e.Wrap(std::string(where));
  }
}

constexpr std::string_view kFileGoal = "config error: daily_goal";
constexpr std::string_view kFlagGoal = "--daily-goal";

}  // namespace

RunSettings RunSettingsFrom(const settings::Settings& s, const RunFlags& flags) {
  RunSettings r;
  // Only the chosen text is parsed, so a flag of 8 also gets past a file goal that doesn't read.
  r.daily_goal = flags.daily_goal.empty() ? goalFrom(s.GetString("daily_goal"), kFileGoal)
                                          : goalFrom(flags.daily_goal, kFlagGoal);
  r.session_start_cmd =
      flags.session_start_cmd.empty() ? s.GetString("session_start_cmd") : flags.session_start_cmd;
  return r;
}

std::optional<models::DailyGoal> DailyGoalFor(const std::string& settings_path,
                                              std::string_view flag) {
  if (!flag.empty()) return goalFrom(flag, kFlagGoal);
  const std::filesystem::path path(settings_path);
  settings::Settings s;
  s.SetConfigName(path.filename().string());
  s.SetConfigType("yaml");
  s.AddConfigPath(path.parent_path().string());
  try {
    s.ReadConfig();
  } catch (const Error& e) {
    // Absence alone means no goal; broken YAML still reaches the caller as an error.
    if (e.code() == Code::kNotFound) return std::nullopt;
    throw;
  }
  return goalFrom(s.GetString("daily_goal"), kFileGoal);
}

}  // namespace pomly::config
