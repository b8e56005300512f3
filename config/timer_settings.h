// Filling the process's timer settings record: from the settings file (after
// a first-run dialogue that creates it), then single fields from command-line
// flags. Runs once per process; the default, edit-config and resume commands
// ask for it, every other command never reads the settings file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/run_settings.h"
#include "internal/cli/app.h"
#include "internal/errors/error.h"
#include "internal/models/timer_config.h"
#include "internal/settings/settings.h"
#include "internal/timeutil/instant.h"
#include "internal/ui/input.h"

namespace pomly::config {

// The command-line flags that override settings, as the command line gave
// them. Empty texts, false switches and a zero interval leave the file's value.
struct OverrideFlags {
  std::string tag{};  // comma-separated tags, replacing the file's
  bool disable_notification = false;
  bool strict = false;
  bool sound_on_break = false;
  std::string sound{};        // ambient sound; "off" clears it
  std::string break_sound{};  // "off" clears it
  std::string work_sound{};   // "off" clears it
  std::string session_cmd{};
  std::string work{};  // session lengths: minutes or a duration text
  std::string short_break{};
  std::string long_break{};
  uint64_t long_break_interval = 0;
  // The settings of the run that are never stored (run_settings.h).
  RunFlags run{};
};

// The override flags of a command context, read by name (a command that
// lacks a flag gives its zero value, so this serves the default action and
// resume alike).
[[nodiscard]] OverrideFlags OverrideFlagsFrom(const cli::Context& ctx);

// The process's one timer settings record. Before Timer fills it, both maps
// are empty and every other field is empty, zero or false.
[[nodiscard]] models::TimerConfig& SharedTimerConfig();

// The filled record. The first call fills it (InitTimerConfig on the settings
// path of FilePaths(), answers of the first-run dialogue from input, then
// SetTimerConfig with flags); later calls return it unchanged whatever flags
// they pass. When the settings can't be read or written, throws pomly::Fatal
// "Unable to initialise Pomly settings from the configuration file: <reason>"
// (status 1, no log record), and a later call tries again. Call from the main
// thread.
models::TimerConfig& Timer(const OverrideFlags& flags, ui::LineReader& input);
// The same with the flags and the line reader of a command's context.
models::TimerConfig& Timer(const cli::Context& ctx);

// The run settings that the first call of Timer read with the record (none
// before it). Throws their error (a daily goal that doesn't read) as
// pomly::Fatal: Timer keeps it for the commands that start a timer, so that
// edit-config still opens a settings file that has one.
[[nodiscard]] const RunSettings& TimerRunSettings();

// For tests: empties the shared record, so that the next Timer fills it again.
void ResetTimerConfigForTesting();

// Where a fill reads from; the testable core of Timer.
struct TimerSources {
  std::string settings_path;        // the settings file; its folder is searched
  std::string db_path;              // becomes path_to_db
  ui::LineReader* input = nullptr;  // answers for the first-run dialogue
  OverrideFlags flags;
};

// Fills c as Timer does, without the once-only guard and without ending the
// process: throws pomly::Error with the text Timer prints when
// InitTimerConfig fails. With run, fills it from the same file and flags;
// with run_error too, an error of the run settings is put there instead of
// thrown.
void FillTimerConfig(models::TimerConfig& c, const TimerSources& sources,
                     RunSettings* run = nullptr, std::optional<Error>* run_error = nullptr);

// Points s at the settings file, sets c.path_to_config and reads the file;
// when there is none, runs CreateTimerConfig. Throws the reader's or the
// first run's error.
void InitTimerConfig(settings::Settings& s, models::TimerConfig& c,
                     const std::string& settings_path, ui::LineReader& in);

// The first run: the dialogue, the first-run defaults, then every key with a
// value written to path (0644), and a success line. Throws a write failure.
void CreateTimerConfig(settings::Settings& s, ui::LineReader& in, const std::string& path);

// Registers the first-run defaults with s, in table order. They only fill
// keys that have no explicit or file value.
void TimerDefaults(settings::Settings& s);

// Sets c.path_to_db, then UpdateConfigFromFile and OverrideConfigFromArgs.
void SetTimerConfig(const settings::Settings& s, models::TimerConfig& c, const std::string& db_path,
                    const OverrideFlags& flags);

// A session length from a settings or flag text: a plain integer is minutes,
// anything else a duration text ("1h30m"). An empty or unreadable text prints
// the warning "config error: invalid <key> value, using default (<n>)" and
// gives default_minutes; so does a length that is not greater than zero.
[[nodiscard]] timeutil::Duration ParseTime(std::string_view text, std::string_view key,
                                           int64_t default_minutes);

// Copies the settings into c, with the fallbacks for missing or invalid
// values; warnings come in the order interval, work, short break, long break.
void UpdateConfigFromFile(const settings::Settings& s, models::TimerConfig& c);

// Applies the flags that were given to c (see OverrideFlags).
void OverrideConfigFromArgs(models::TimerConfig& c, const OverrideFlags& flags);

}  // namespace pomly::config
