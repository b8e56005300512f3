// The command table of pomly: commands, flags and their texts in the order
// help output lists them.
#include "app/app.h"

#include <utility>

#include "app/actions.h"
#include "internal/models/timer_config.h"
#include "internal/static/static_files.h"
#include "internal/timeutil/period.h"
#include "internal/ui/output.h"

namespace pomly::app {
namespace {

using cli::Flag;
using cli::NumberFlag;
using cli::SwitchFlag;
using cli::TextFlag;

// The newline and tabs in this text are raw layout for the app help. After alignment they come out
// as a line break and a four-space indent, which the help test compares character by character.
constexpr std::string_view kDescription =
    "Pomly is a cross-platform productivity timer for the command-line. It is based on the "
    "Pomodoro Technique,\n\t\ta time-management method from the late 1980s.";

// Gives an action the program's own context type.
cli::Action wrap(void (*action)(Context&)) {
  // The lambda holds just the function pointer and builds a new Context for each call. Anything a
  // hook or an action keeps in that object itself is gone when it returns, so it can't be used to
  // hand data from beforeAction to an action.
  return [action](cli::Context& c) {
    Context ctx(c);
    action(ctx);
  };
}

// The names the period flag accepts.
std::vector<std::string> periodNames() {
  // Completion prints the names in the order of kPeriods. The usage text of the period flag spells
  // its list out by hand, so a new period has to be added there as well.
  std::vector<std::string> names;
  for (timeutil::Period p : timeutil::kPeriods) names.emplace_back(timeutil::PeriodName(p));
  return names;
}

// The names the sound flags accept: the sounds built into the program (the
// Ogg files under files/, which the timer plays by their bare name) and "off".
std::vector<std::string> soundNames() {
  constexpr std::string_view kFolder = "files/";
  constexpr std::string_view kExtension = ".ogg";
  std::vector<std::string> names;
  for (std::string_view path : static_files::List()) {
    // Both ends are tested before trimming, since cutting more characters than a string_view holds
    // is undefined. The two can't overlap, as one ends in a slash and the other starts with a dot,
    // so a path that passes has at least ten characters.
    if (!path.starts_with(kFolder) || !path.ends_with(kExtension)) continue;
    // For example, files/bell.ogg becomes bell.ogg here and bell after the next line.
    path.remove_prefix(kFolder.size());
    path.remove_suffix(kExtension.size());
    // A slash that is still there means a file in a subfolder: files/a/b.ogg would leave a/b,
    // which is no bare name, so it is not offered.
    if (path.find('/') == std::string_view::npos) names.emplace_back(path);
  }
  // Added after the loop, so it comes last and the list has an entry even if no sound file
  // matches.
  names.emplace_back("off");
  return names;
}

// A text flag whose value completion offers the given names and, when files
// is set, file names.
Flag withValues(Flag flag, std::vector<std::string> (*names)(), bool files) {
  // The function is stored, not called, so building the command table does not walk the static
  // files. A null function with files set, as for session-cmd, makes completion offer file names
  // alone.
  flag.value_names = names;
  flag.value_files = files;
  return flag;
}

// The session filter flags of delete, edit-tag, list and stats.
std::vector<Flag> filterFlags(std::optional<std::string> default_period = std::nullopt) {
  // Without a default_period the period flag reads as empty text when it isn't typed, which is
  // what list sees; stats passes "7days" instead. Keep no-color as the last entry, because
  // exportFlags removes the last one.
  return {
      TextFlag("start", {"s"},
               "Specify a start date in the following format: YYYY-MM-DD [HH:MM:SS PM]"),
      TextFlag("end", {"e"},
               "Specify an end date in the following format: YYYY-MM-DD [HH:MM:SS PM] (defaults "
               "to the current time)"),
      withValues(TextFlag("period", {"p"},
                          "Specify a time period. Possible values are: today, yesterday, 7days, "
                          "14days, 30days, 90days, 180days, 365days, all-time",
                          std::move(default_period)),
                 periodNames, false),
      TextFlag("tag", {"t"}, "Filter sessions by tag"),
      SwitchFlag("no-color", {}, "Disable coloured output"),
  };
}

// The day's goal: on the timer (its header), status and stats.
Flag dailyGoalFlag() {
  // One definition keeps the name and text equal at each level that offers the flag. It carries no
  // default, so help shows none.
  return TextFlag("daily-goal", {},
                  "Daily goal: a length of work (e.g. 4h) or a number of work sessions (e.g. 8); "
                  "'off' for none");
}

// The flags of status for status bars.
std::vector<Flag> statusFlags() {
  return {
      TextFlag("format", {},
               "Print the status with a template of {fields} (e.g. '{remaining} {today}'), also "
               "when no timer runs"),
      TextFlag("idle-format", {}, "The template to print when no timer is counting down"),
      SwitchFlag("json", {}, "Print the status as one JSON object for status bars"),
      dailyGoalFlag(),
  };
}

// The flags that change a timer's notifications, sounds, command, tags and
// strictness: global, and on resume.
std::vector<Flag> timerFlags() {
  // These flags join two different sets, so an alias added here must be free in both: the global
  // level also uses s, l, int and w, and resume also uses s and r. When a flag is typed at both
  // levels, the action of resume reads its own value.
  return {
      SwitchFlag("disable-notification", {"d"},
                 "Disable the system notification that appears after a session is completed"),
      // A sound is a built-in name, "off" or the path of a sound file.
      withValues(TextFlag("sound", {},
                          "Play ambient sounds continuously during a session. Default options: "
                          "coffee_shop, fireplace, rain,\n\t\t\t\twind, birds, playground, "
                          "tick_tock. Disable sound by setting to 'off'"),
                 soundNames, true),
      SwitchFlag("sound-on-break", {"sob"}, "Enable ambient sound in break sessions"),
      withValues(TextFlag("work-sound", {"ws"},
                          "Sound to play when a break session has ended. Defaults to loud_bell"),
                 soundNames, true),
      withValues(TextFlag("break-sound", {"bs"},
                          "Sound to play when a work session has ended. Defaults to bell"),
                 soundNames, true),
      // The command is often a script of the user's.
      withValues(
          TextFlag("session-cmd", {"cmd"}, "Execute an arbitrary command after each session"),
          nullptr, true),
      TextFlag("tag", {"t"}, "Add comma-delimited tags to a session"),
      SwitchFlag("strict", {}, "When strict mode is enabled, you can't resume a paused session"),
      dailyGoalFlag(),
      withValues(
          TextFlag("session-start-cmd", {}, "Execute an arbitrary command as each session starts"),
          nullptr, true),
  };
}

// A flag's usage text naming its default.
std::string withDefault(std::string_view usage, int64_t value) {
  // The default goes into the help text only; the flag itself gets no value. With 25, "Work
  // duration in minutes" becomes "Work duration in minutes (default: 25)", but reading an untyped
  // work flag does not give 25 from here.
  return std::string(usage) + " (default: " + std::to_string(value) + ")";
}

// The durations are text flags, so the command-line reader accepts whatever is typed and leaves
// the parsing to later code. The interval is a number flag, so "-int x" already fails while the
// command line is read.
std::vector<Flag> globalFlags() {
  std::vector<Flag> flags = {
      TextFlag("short-break", {"s"},
               withDefault("Short break duration in minutes", models::kDefaultShortBreakMinutes)),
      TextFlag("long-break", {"l"},
               withDefault("Long break duration in minutes", models::kDefaultLongBreakMinutes)),
      NumberFlag("long-break-interval", {"int"},
                 withDefault("The number of work sessions before a long break",
                             models::kDefaultLongBreakInterval)),
      TextFlag("work", {"w"}, withDefault("Work duration in minutes", models::kDefaultWorkMinutes)),
      TextFlag("since", {},
               "Start or add a new session in the past (e.g. '20 mins ago'). Must not overlap "
               "with any existing sessions"),
  };
  // The temporary vector lives until the loop ends, so its elements can be moved out instead of
  // copied. Appending keeps the order that help and completion show.
  for (Flag& f : timerFlags()) flags.push_back(std::move(f));
  return flags;
}

// The flags of export: the session filter, then the format and the file.
std::vector<Flag> exportFlags() {
  std::vector<Flag> flags = filterFlags();
  // This drops whatever filterFlags lists last. A flag added there after no-color would vanish
  // from export, and no-color would stay.
  flags.pop_back();  // no-color: an export holds no colours
  flags.push_back(withValues(
      TextFlag("format", {"f"},
               "The file format: json (the stored records, one per line: what import reads "
               "back), csv or ics",
               "json"),
      [] {
        // A lambda without captures converts to the plain function pointer withValues takes; one
        // that captured something would not compile here.
        return std::vector<std::string>{"json", "csv", "ics"};
      },
      false));
  flags.push_back(withValues(
      TextFlag("output", {"o"},
               "Write to this file (replaced only once the export is complete) instead of "
               "standard output"),
      nullptr, true));
  return flags;
}

// Since from defaults to "pomly", a plain "import FILE" is read as a pomly file, and Timewarrior
// output needs the flag.
std::vector<Flag> importFlags() {
  return {
      withValues(
          TextFlag("from", {},
                   "What the files hold: pomly (an export, list --json output or a "
                   "database file) or timewarrior (timew export output)",
                   "pomly"),
          [] {
            return std::vector<std::string>{"pomly", "timewarrior"};
          },
          false),
      SwitchFlag("replace", {},
                 "Store a conflicting session in place of the ones it conflicts with"),
      SwitchFlag("dry-run", {}, "Change nothing; print what the import would do"),
  };
}

// The order of the entries is the order of help and completion. Each entry is filled by position,
// so a new field in the middle of cli::Command would shift them all. A non-empty fourth value
// replaces the generated USAGE line, as the help of delete-timer shows. The help command is not
// listed, because the cli layer adds it.
std::vector<cli::Command> commands() {
  std::vector<Flag> list_flags = filterFlags();
  list_flags.push_back(SwitchFlag("json", {}, "List Pomly sessions in JSON format"));

  // This is the only command with a preset period, so its help shows (default: "7days") and its
  // action reads that value when none is typed.
  std::vector<Flag> stats_flags = filterFlags("7days");
  stats_flags.push_back(SwitchFlag("json", {}, "Output Pomly statistics as JSON"));
  stats_flags.push_back(
      SwitchFlag("summary", {}, "Print a summary with a chart of the time worked in the terminal"));
  // Unlike the global flags, the default is a real value here: reading port without typing it
  // gives 1111.
  stats_flags.push_back(NumberFlag("port", {}, "Specify the port for the statistics server", 1111));
  stats_flags.push_back(dailyGoalFlag());

  // After resume, -s means select, although the same letter sets the short break at the global
  // level.
  std::vector<Flag> resume_flags = timerFlags();
  resume_flags.push_back(SwitchFlag("select", {"s"}, "Select a paused timer from a list"));
  resume_flags.push_back(SwitchFlag("reset", {"r"}, "Reset the timer to the beginning of the set"));

  return {
      {"delete",
       {},
       "Permanently delete the specified sessions",
       "",
       "",
       filterFlags(),
       wrap(deleteAction)},
      {"delete-timer",
       {},
       "Permanently delete the specified paused timers",
       "Provide one or more timer numbers to delete, separated by commas. If you enter 0, all "
       "timers will be deleted.",
       "",
       {SwitchFlag("all", {"a"}, "Delete all paused timers")},
       wrap(deleteTimerAction)},
      {"edit-config", {}, "Edit the configuration file", "", "", {}, wrap(editConfigAction)},
      {"edit-tag",
       {},
       "Edit the tags for a set of pomly sessions",
       "",
       "",
       filterFlags(),
       wrap(editTagsAction)},
      {"export",
       {},
       "Write sessions to standard output or a file as JSON lines, CSV or iCalendar",
       "pomly export [command options]\n\nWithout a period, start or end every session is "
       "exported. Paused timers are not\nexported: they belong to one machine's running "
       "timer.",
       "",
       exportFlags(),
       wrap(exportAction)},
      {"import",
       {},
       "Add sessions from exports, another machine's database file or Timewarrior",
       "pomly import [command options] FILE...\n\nFILE is a pomly export, list --json "
       "output or a pomly database file (read\nwithout being changed); - reads standard "
       "input. A session already stored is\nskipped; one whose key holds another record, "
       "or that overlaps a stored session,\nis a conflict: reported and skipped unless "
       "--replace is given. Everything is\nadded in one transaction. Paused timers are "
       "not imported: they belong to one\nmachine's running timer.",
       "FILE...",
       importFlags(),
       wrap(importAction),
       false,
       true},
      {"list",
       {},
       "List all the sessions within the specified time period",
       "",
       "",
       list_flags,
       wrap(listAction)},
      {"resume",
       {},
       "Resume a previously interrupted timer",
       "",
       "",
       resume_flags,
       wrap(resumeAction)},
      {"stats",
       {},
       "Track your progress with detailed statistics reporting. Defaults to a reporting period "
       "of 7 days",
       "",
       "",
       stats_flags,
       wrap(statsAction)},
      {"status", {}, "Print the status of the timer", "", "", statusFlags(), wrap(statusAction)},
  };
}

}  // namespace

// Each call builds a separate record, so a caller may change its copy, such as replacing actions
// or adding a command, without touching later runs.
cli::App Get() {
  cli::App app;
  app.name = "pomly";
  app.description = std::string(kDescription);
  app.usage = "[COMMAND] [OPTIONS]";
  app.version = std::string(kVersion);
  app.authors = {{"The pomly developers", "pomly-app@users.noreply.github.com"}};
  // With this on, a run whose last argument is --generate-bash-completion prints candidates and
  // runs no action.
  app.shell_completion = true;
  app.commands = commands();
  app.flags = globalFlags();
  app.default_action = wrap(defaultAction);
  // A malformed global flag ends the run before this hook. Once it has run, the after hook follows
  // even if the command's flags are malformed or its action throws.
  app.before = wrap(beforeAction);
  app.after = wrap(afterAction);
  // These two already have the signature the cli layer calls, so they need no wrap.
  app.help_layout = helpText;
  app.version_printer = versionPrinter;
  return app;
}

// Sets no environment, reader or writers, so the ones a new cli::App starts with apply.
int Run(const std::vector<std::string>& args) { return cli::Run(Get(), args); }

int Run(const std::vector<std::string>& args, const platform::EnvLookup& env, std::ostream& out,
        std::ostream& err, ui::LineReader* input) {
  cli::App app = Get();
  app.env = env;
  app.input = input;
  app.writer = &out;
  app.error_writer = &err;
  // The guard has to live across the call below. Its destructor ends the redirection on a normal
  // return and also when Run throws, so ui does not keep writing to a stream the caller may
  // already have destroyed.
  ui::ScopedOutput redirect(out);
  return cli::Run(std::move(app), args);
}

}  // namespace pomly::app
