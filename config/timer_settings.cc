/*
 * Builds the timer record in layers: the settings file, or the answers and defaults of a first
 * run, then fallbacks for bad values, then the command-line flags. Timer puts a once-only guard
 * around FillTimerConfig, which also reads the run settings from the same source. An error in
 * those is stored beside the record and surfaces when TimerRunSettings is called. The shared state
 * lives in function-local statics that are read and written without a lock.
 */
#include "config/timer_settings.h"

#include <fmt/format.h>

#include <filesystem>
#include <limits>
#include <variant>

#include "config/paths.h"
#include "config/prompt.h"
#include "internal/errors/error.h"
#include "internal/models/tag_list.h"
#include "internal/timeutil/duration.h"
#include "internal/ui/output.h"
#include "internal/ui/print.h"

namespace pomly::config {
namespace {

using std::chrono::minutes;

constexpr std::string_view kInitFailure =
    "Unable to initialise Pomly settings from the configuration file";
constexpr int64_t kDefaultInterval = 4;

void warnInvalid(std::string_view key, int64_t default_value) {
  ui::PrintWarning(
      fmt::format("config error: invalid {} value, using default ({})", key, default_value));
}

// A flag's text for a sound: "off" silences it, any other text replaces it,
// an empty text (not given) leaves it.
void overrideSound(std::string& field, const std::string& flag) {
  if (flag.empty()) return;
  field = flag == "off" ? std::string() : flag;
}

// Whether text is a whole decimal integer with an optional sign.
bool isDecimalInteger(std::string_view text) {
  // One sign at most is dropped: "+45" passes, "+" leaves nothing and fails, and "+-5" fails on
  // its second sign.
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

struct LengthKeys {
  std::string_view kind;
  std::string_view duration_key;
  std::string_view minutes_key;  // the older name, read when the new one is empty
  int64_t default_minutes;
};

// The row order matters. UpdateConfigFromFile prints its warnings in it, and
// OverrideConfigFromArgs pairs its own array of flag texts with these rows by index.
constexpr LengthKeys kLengths[] = {
    {models::kWork, "work_duration", "work_mins", models::kDefaultWorkMinutes},
    {models::kShortBreak, "short_break_duration", "short_break_mins",
     models::kDefaultShortBreakMinutes},
    {models::kLongBreak, "long_break_duration", "long_break_mins",
     models::kDefaultLongBreakMinutes},
};

}  // namespace

OverrideFlags OverrideFlagsFrom(const cli::Context& ctx) {
  OverrideFlags f;
  f.tag = ctx.Text("tag");
  f.disable_notification = ctx.Switch("disable-notification");
  f.strict = ctx.Switch("strict");
  f.sound_on_break = ctx.Switch("sound-on-break");
  f.sound = ctx.Text("sound");
  f.break_sound = ctx.Text("break-sound");
  f.work_sound = ctx.Text("work-sound");
  f.session_cmd = ctx.Text("session-cmd");
  f.work = ctx.Text("work");
  f.short_break = ctx.Text("short-break");
  f.long_break = ctx.Text("long-break");
  f.long_break_interval = ctx.Number("long-break-interval");
  f.run.daily_goal = ctx.Text("daily-goal");
  f.run.session_start_cmd = ctx.Text("session-start-cmd");
  return f;
}

namespace {

// Whether Timer has filled the shared record.
bool& filled() {
  static bool value = false;
  return value;
}

}  // namespace

models::TimerConfig& SharedTimerConfig() {
  static models::TimerConfig config;
  return config;
}

namespace {

// The run settings Timer read, and their error, kept for TimerRunSettings.
RunSettings& sharedRunSettings() {
  static RunSettings run;
  return run;
}

std::optional<Error>& runSettingsError() {
  static std::optional<Error> error;
  return error;
}

}  // namespace

const RunSettings& TimerRunSettings() {
  // With an error kept, the run settings were never assigned; returning them would pass off a bad
  // goal as no goal.
  if (const std::optional<Error>& e = runSettingsError()) throw Fatal(e->what());
  return sharedRunSettings();
}

models::TimerConfig& Timer(const OverrideFlags& flags, ui::LineReader& input) {
  if (filled()) return SharedTimerConfig();
  const Paths& paths = FilePaths();
  try {
    // The shared record is filled in place, so a failed try can leave path_to_config set. The next
    // try assigns it again.
    FillTimerConfig(SharedTimerConfig(), {paths.settings_path, paths.db_path, &input, flags},
                    &sharedRunSettings(), &runSettingsError());
  } catch (const Error& e) {
    // Left unfilled, so that a later call tries again.
    throw Fatal(e.what());
  }
  filled() = true;
  return SharedTimerConfig();
}

// All four statics go together: with filled() left true, Timer would hand out the emptied record,
// and a kept error would make TimerRunSettings throw in the next test.
void ResetTimerConfigForTesting() {
  SharedTimerConfig() = models::TimerConfig{};
  sharedRunSettings() = RunSettings{};
  runSettingsError().reset();
  filled() = false;
}

models::TimerConfig& Timer(const cli::Context& ctx) {
  return Timer(OverrideFlagsFrom(ctx), ctx.Input());
}

void FillTimerConfig(models::TimerConfig& c, const TimerSources& sources, RunSettings* run,
                     std::optional<Error>* run_error) {
  settings::Settings s;
  try {
    InitTimerConfig(s, c, sources.settings_path, *sources.input);
  } catch (const Error& e) {
    // Only this stage gets the prefix; an error of the run settings below keeps its own text.
    throw e.Wrap(kInitFailure);
  }
  // The record is complete after this call, so a goal that doesn't read can no longer spoil it.
  SetTimerConfig(s, c, sources.db_path, sources.flags);
  if (!run) return;
  try {
    *run = RunSettingsFrom(s, sources.flags.run);
  } catch (const Error& e) {
    if (!run_error) throw;
    *run_error = e;
  }
}

void InitTimerConfig(settings::Settings& s, models::TimerConfig& c,
                     const std::string& settings_path, ui::LineReader& in) {
  const std::filesystem::path path(settings_path);
  s.SetConfigName(path.filename().string());
  s.SetConfigType("yaml");
  // Set before the read, because the first-run branch below takes the path to write from this
  // field.
  c.path_to_config = settings_path;
  s.AddConfigPath(path.parent_path().string());
  try {
    s.ReadConfig();
  } catch (const Error& e) {
    // Only a missing file starts the first run. A file that exists but doesn't read is reported
    // instead of being overwritten with fresh answers.
    if (e.code() != Code::kNotFound) throw;
    CreateTimerConfig(s, in, c.path_to_config);
  }
}

void CreateTimerConfig(settings::Settings& s, ui::LineReader& in, const std::string& path) {
  // Answers go in before the defaults, which then fill the remaining keys. Nothing is written
  // until the dialogue has returned, so input that ends early leaves no file behind.
  Prompt(s, in, path);
  TimerDefaults(s);
  s.WriteConfigAs(path);
  ui::Write("\n");
  ui::PrintSuccess("Your settings have been saved. Thanks for using Pomly!\n\n");
}

void TimerDefaults(settings::Settings& s) {
  for (const models::SettingDefault& d : models::kTimerDefaults) {
    std::visit(
        [&](const auto& v) {
          // Text defaults are held as string views and need turning into strings; the other types
          // pass through unchanged.
          if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string_view>) {
            s.SetDefault(d.key, std::string(v));
          } else {
            s.SetDefault(d.key, v);
          }
        },
        d.value);
  }
}

void SetTimerConfig(const settings::Settings& s, models::TimerConfig& c, const std::string& db_path,
                    const OverrideFlags& flags) {
  c.path_to_db = db_path;
  // The file comes first so that flags have the last word; in the other order its values would
  // undo them.
  UpdateConfigFromFile(s, c);
  OverrideConfigFromArgs(c, flags);
}

timeutil::Duration ParseTime(std::string_view text, std::string_view key, int64_t default_minutes) {
  std::string duration_text(text);
  // A bare 45 becomes "45m". A text such as 25.5 isn't an integer, gets no unit and ends at the
  // default.
  if (isDecimalInteger(text)) duration_text += 'm';
  try {
    const timeutil::Duration d = timeutil::ParseDuration(duration_text);
    // A session of no length (or less) can't be counted down; it would be
    // stored as ending at or before its start.
    if (d.count() > 0) return d;
  } catch (const Error&) {
    // Unreadable: the default below.
  }
  warnInvalid(key, default_minutes);
  return minutes(default_minutes);
}

void UpdateConfigFromFile(const settings::Settings& s, models::TimerConfig& c) {
  int64_t interval = s.GetInt("long_break_interval");
  // A missing key lands here as well, so an empty settings file prints this warning first.
  if (interval < 1) {
    warnInvalid("long_break_interval", kDefaultInterval);
    interval = kDefaultInterval;
  }
  timeutil::Duration lengths[std::size(kLengths)];
  for (size_t i = 0; i < std::size(kLengths); ++i) {
    const LengthKeys& k = kLengths[i];
    std::string text = s.GetString(k.duration_key);
    // The test is on the text, so a key set to '' counts as missing: with work_duration: '' and
    // work_mins: 50, work lasts 50 minutes. A bad text from the older key is still reported under
    // the newer name.
    if (text.empty()) text = s.GetString(k.minutes_key);
    lengths[i] = ParseTime(text, k.duration_key, k.default_minutes);
  }

  c.long_break_interval = interval;
  for (size_t i = 0; i < std::size(kLengths); ++i) {
    c.duration[std::string(kLengths[i].kind)] = lengths[i];
  }

  c.auto_start_break = s.GetBool("auto_start_break");
  c.auto_start_work = s.GetBool("auto_start_work");
  c.strict = s.GetBool("strict");
  c.notify = s.GetBool("notify");
  c.twenty_four_hour_clock = s.GetBool("24hr_clock");
  c.play_sound_on_break = s.GetBool("sound_on_break");
  c.ambient_sound = s.GetString("sound");
  c.session_cmd = s.GetString("session_cmd");
  c.break_sound = s.GetString("break_sound");
  c.work_sound = s.GetString("work_sound");
  // Dark terminals are the common case, so only an explicit value turns it off.
  c.dark_theme = s.IsSet("dark_theme") ? s.GetBool("dark_theme") : true;

  // The three entries are assigned even when the file has no messages; the map then holds empty
  // texts.
  c.message[std::string(models::kWork)] = s.GetString("work_msg");
  c.message[std::string(models::kShortBreak)] = s.GetString("short_break_msg");
  c.message[std::string(models::kLongBreak)] = s.GetString("long_break_msg");
}

void OverrideConfigFromArgs(models::TimerConfig& c, const OverrideFlags& f) {
  if (models::TagList tags = models::ParseTags(f.tag, models::TagSpaces::kTrim)) {
    c.tags = std::move(tags);
  }
  // Each switch works in one direction only: a false one can't be told from one not given, so it
  // never turns a file value back.
  if (f.disable_notification) c.notify = false;
  if (f.strict) c.strict = true;
  if (f.sound_on_break) c.play_sound_on_break = true;
  overrideSound(c.ambient_sound, f.sound);
  overrideSound(c.break_sound, f.break_sound);
  overrideSound(c.work_sound, f.work_sound);
  // Unlike for the sounds, "off" has no special meaning here and would become the command.
  if (!f.session_cmd.empty()) c.session_cmd = f.session_cmd;
  // Must keep the order of kLengths, since both are indexed by the same i.
  const std::string* lengths[] = {&f.work, &f.short_break, &f.long_break};
  for (size_t i = 0; i < std::size(kLengths); ++i) {
    if (lengths[i]->empty()) continue;
    // A bad flag gives the built-in default, not the file's length: with 16 minutes in the file, a
    // long break of "later" becomes 15.
    c.duration[std::string(kLengths[i].kind)] =
        ParseTime(*lengths[i], kLengths[i].duration_key, kLengths[i].default_minutes);
  }
  if (f.long_break_interval != 0) {
    // The parser's numbers are unsigned; one beyond the record's range can't
    // be meant, so it saturates rather than turning negative.
    c.long_break_interval =
        f.long_break_interval > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
            ? std::numeric_limits<int64_t>::max()
            : static_cast<int64_t>(f.long_break_interval);
  }
}

}  // namespace pomly::config
