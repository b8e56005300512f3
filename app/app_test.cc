/*
 * Runs whole command lines through the real command table and compares the exact output, exit
 * status, colour state and log records. AppTest supplies string streams and a map in place of the
 * process's streams and environment, and turns a thrown Error into status -1 with its message
 * kept. AppFlagsTest swaps the actions for recorders, so flags and arguments can be checked
 * without starting a timer or opening a database. The help constants hold complete expected texts,
 * so a changed usage text, flag order or version in the application has to be carried over to
 * them.
 */
#include "app/app.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "app/context.h"
#include "internal/errors/error.h"
#include "internal/log/log.h"
#include "internal/testing/test_util.h"
#include "internal/ui/color.h"
#include "internal/ui/print.h"

namespace pomly::app {
namespace {

using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

// The app help with colours off, as printed by --help, -h, help and h.
const std::string kAppHelp =
    "DESCRIPTION\n"
    "    Pomly is a cross-platform productivity timer for the command-line. It is based on the "
    "Pomodoro Technique,\n"
    "    a time-management method from the late 1980s.\n"
    "\n"
    "USAGE\n"
    "    pomly [COMMAND] [OPTIONS]\n"
    "\n"
    "AUTHOR\n"
    "    The pomly developers <pomly-app@users.noreply.github.com>\n"
    "\n"
    "VERSION\n"
    "    v1.4.2\n"
    "\n"
    "COMMANDS\n"
    "   delete        Permanently delete the specified sessions\n"
    "   delete-timer  Permanently delete the specified paused timers\n"
    "   edit-config   Edit the configuration file\n"
    "   edit-tag      Edit the tags for a set of pomly sessions\n"
    "   export        Write sessions to standard output or a file as JSON lines, CSV or "
    "iCalendar\n"
    "   import        Add sessions from exports, another machine's database file or "
    "Timewarrior\n"
    "   list          List all the sessions within the specified time period\n"
    "   resume        Resume a previously interrupted timer\n"
    "   stats         Track your progress with detailed statistics reporting. Defaults to a "
    "reporting period of 7 days\n"
    "   status        Print the status of the timer\n"
    "   help, h       Shows a list of commands or help for one command\n"
    "\n"
    "\n"
    "OPTIONS\n"
    "    -s, --short-break \n"
    "        Short break duration in minutes (default: 5)\n"
    "\n"
    "    -l, --long-break \n"
    "        Long break duration in minutes (default: 15)\n"
    "\n"
    "    -int, --long-break-interval \n"
    "        The number of work sessions before a long break (default: 4)\n"
    "\n"
    "    -w, --work \n"
    "        Work duration in minutes (default: 25)\n"
    "\n"
    "     --since \n"
    "        Start or add a new session in the past (e.g. '20 mins ago'). Must not overlap with "
    "any existing sessions\n"
    "\n"
    "    -d, --disable-notification \n"
    "        Disable the system notification that appears after a session is completed\n"
    "\n"
    "     --sound \n"
    "        Play ambient sounds continuously during a session. Default options: coffee_shop, "
    "fireplace, rain,\n"
    "        wind, birds, playground, tick_tock. Disable sound by setting to 'off'\n"
    "\n"
    "    -sob, --sound-on-break \n"
    "        Enable ambient sound in break sessions\n"
    "\n"
    "    -ws, --work-sound \n"
    "        Sound to play when a break session has ended. Defaults to loud_bell\n"
    "\n"
    "    -bs, --break-sound \n"
    "        Sound to play when a work session has ended. Defaults to bell\n"
    "\n"
    "    -cmd, --session-cmd \n"
    "        Execute an arbitrary command after each session\n"
    "\n"
    "    -t, --tag \n"
    "        Add comma-delimited tags to a session\n"
    "\n"
    "     --strict \n"
    "        When strict mode is enabled, you can't resume a paused session\n"
    "\n"
    "     --daily-goal \n"
    "        Daily goal: a length of work (e.g. 4h) or a number of work sessions (e.g. 8); 'off' "
    "for none\n"
    "\n"
    "     --session-start-cmd \n"
    "        Execute an arbitrary command as each session starts\n"
    "\n"
    "    -h, --help \n"
    "        show help\n"
    "\n"
    "    -v, --version \n"
    "        print the version\n"
    "\n"
    "ENVIRONMENTAL VARIABLES\n"
    "    \n"
    "POMLY_NO_COLOR, NO_COLOR: set to any value to avoid printing ANSI escape sequences for color "
    "output.\n"
    "\n"
    "POMLY_UPDATE_NOTIFIER: set to any value to enable update notifications when using the -v or "
    "--version flag.\n"
    "\n"
    "DOCUMENTATION\n"
    "    https://pomly-app.github.io/pomly/docs/\n"
    "\n"
    "WEBSITE\n"
    "    https://pomly-app.github.io/pomly/\n";

// The usage column starts two spaces after the longest flag entry. Here that is "--period value,
// -p value" with 24 characters, so a longer flag moves each line of the block. The switches show a
// default of false, while text flags without a default show nothing.
const std::string kListHelp =
    "NAME:\n"
    "   pomly list - List all the sessions within the specified time period\n"
    "\n"
    "USAGE:\n"
    "   pomly list [command options] [arguments...]\n"
    "\n"
    "OPTIONS:\n"
    "   --start value, -s value   Specify a start date in the following format: YYYY-MM-DD "
    "[HH:MM:SS PM]\n"
    "   --end value, -e value     Specify an end date in the following format: YYYY-MM-DD "
    "[HH:MM:SS PM] (defaults to the current time)\n"
    "   --period value, -p value  Specify a time period. Possible values are: today, yesterday, "
    "7days, 14days, 30days, 90days, 180days, 365days, all-time\n"
    "   --tag value, -t value     Filter sessions by tag\n"
    "   --no-color                Disable coloured output (default: false)\n"
    "   --json                    List Pomly sessions in JSON format (default: false)\n"
    "   --help, -h                show help\n";

// A text default is printed in quotes, as "7days", and a number default without them, as 1111. The
// period line is the visible difference between the filter flags of stats and those of list.
const std::string kStatsHelp =
    "NAME:\n"
    "   pomly stats - Track your progress with detailed statistics reporting. Defaults to a "
    "reporting period of 7 days\n"
    "\n"
    "USAGE:\n"
    "   pomly stats [command options] [arguments...]\n"
    "\n"
    "OPTIONS:\n"
    "   --start value, -s value   Specify a start date in the following format: YYYY-MM-DD "
    "[HH:MM:SS PM]\n"
    "   --end value, -e value     Specify an end date in the following format: YYYY-MM-DD "
    "[HH:MM:SS PM] (defaults to the current time)\n"
    "   --period value, -p value  Specify a time period. Possible values are: today, yesterday, "
    "7days, 14days, 30days, 90days, 180days, 365days, all-time (default: \"7days\")\n"
    "   --tag value, -t value     Filter sessions by tag\n"
    "   --no-color                Disable coloured output (default: false)\n"
    "   --json                    Output Pomly statistics as JSON (default: false)\n"
    "   --summary                 Print a summary with a chart of the time worked in the "
    "terminal (default: false)\n"
    "   --port value              Specify the port for the statistics server (default: 1111)\n"
    "   --daily-goal value        Daily goal: a length of work (e.g. 4h) or a number of work "
    "sessions (e.g. 8); 'off' for none\n"
    "   --help, -h                show help\n";

// The command has a usage text of its own, and that takes the place of the whole "pomly ...
// [command options] [arguments...]" line.
const std::string kDeleteTimerHelp =
    "NAME:\n"
    "   pomly delete-timer - Permanently delete the specified paused timers\n"
    "\n"
    "USAGE:\n"
    "   Provide one or more timer numbers to delete, separated by commas. If you enter 0, all "
    "timers will be deleted.\n"
    "\n"
    "OPTIONS:\n"
    "   --all, -a   Delete all paused timers (default: false)\n"
    "   --help, -h  show help\n";

// The continuation of the sound flag's usage is indented by six spaces before alignment.
const std::string kResumeHelp =
    "NAME:\n"
    "   pomly resume - Resume a previously interrupted timer\n"
    "\n"
    "USAGE:\n"
    "   pomly resume [command options] [arguments...]\n"
    "\n"
    "OPTIONS:\n"
    "   --disable-notification, -d        Disable the system notification that appears after a "
    "session is completed (default: false)\n"
    "   --sound value                     Play ambient sounds continuously during a session. "
    "Default options: coffee_shop, fireplace, rain,\n"
    "                                           wind, birds, playground, tick_tock. Disable sound "
    "by setting to 'off'\n"
    "   --sound-on-break, --sob           Enable ambient sound in break sessions (default: false)\n"
    "   --work-sound value, --ws value    Sound to play when a break session has ended. Defaults "
    "to loud_bell\n"
    "   --break-sound value, --bs value   Sound to play when a work session has ended. Defaults to "
    "bell\n"
    "   --session-cmd value, --cmd value  Execute an arbitrary command after each session\n"
    "   --tag value, -t value             Add comma-delimited tags to a session\n"
    "   --strict                          When strict mode is enabled, you can't resume a paused "
    "session (default: false)\n"
    "   --daily-goal value                Daily goal: a length of work (e.g. 4h) or a number of "
    "work sessions (e.g. 8); 'off' for none\n"
    "   --session-start-cmd value         Execute an arbitrary command as each session starts\n"
    "   --select, -s                      Select a paused timer from a list (default: false)\n"
    "   --reset, -r                       Reset the timer to the beginning of the set (default: "
    "false)\n"
    "   --help, -h                        show help\n";

// This command comes from the cli layer, not from the application's table, and names its argument
// [command] instead of the general [arguments...].
const std::string kHelpHelp =
    "NAME:\n"
    "   pomly help - Shows a list of commands or help for one command\n"
    "\n"
    "USAGE:\n"
    "   pomly help [command options] [command]\n"
    "\n"
    "OPTIONS:\n"
    "   --help, -h  show help\n";

// Shows the shared filter flags with nothing added, so a change to filterFlags shows up here and
// in the list and stats texts as well.
const std::string kEditTagHelp =
    "NAME:\n"
    "   pomly edit-tag - Edit the tags for a set of pomly sessions\n"
    "\n"
    "USAGE:\n"
    "   pomly edit-tag [command options] [arguments...]\n"
    "\n"
    "OPTIONS:\n"
    "   --start value, -s value   Specify a start date in the following format: YYYY-MM-DD "
    "[HH:MM:SS PM]\n"
    "   --end value, -e value     Specify an end date in the following format: YYYY-MM-DD "
    "[HH:MM:SS PM] (defaults to the current time)\n"
    "   --period value, -p value  Specify a time period. Possible values are: today, yesterday, "
    "7days, 14days, 30days, 90days, 180days, 365days, all-time\n"
    "   --tag value, -t value     Filter sessions by tag\n"
    "   --no-color                Disable coloured output (default: false)\n"
    "   --help, -h                show help\n";

// GoogleTest makes a new fixture object for each test, so the environment map, the streams and the
// captured log start afresh. A test that calls run several times shares them between its runs: the
// streams are cleared for each run, but the log records add up.
class AppTest : public ::testing::Test {
 protected:
  // Colour mode and label styles belong to the process, not to the fixture. Resetting them on both
  // sides keeps a run that switched colours off from changing what the next test sees.
  void SetUp() override { ui::ResetForTesting(); }
  void TearDown() override { ui::ResetForTesting(); }

  // The lookup holds a copy of the map, so a later change to env_ reaches only lookups made after
  // it. That is why tests edit env_ before they call run.
  platform::EnvLookup env() const {
    return [vars = env_](std::string_view name) -> std::optional<std::string> {
      // The map's default comparison can't search by string_view, so the name is turned into a
      // string first.
      auto it = vars.find(std::string(name));
      // A missing name gives nullopt, which is different from an empty value: NO_COLOR set to ""
      // still counts as set.
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
  }

  // Runs pomly with args; gives the status, or -1 with error_ set when the run failed.
  int run(std::vector<std::string> args) {
    // Run expects the full argument list, in which the first entry is the program name and is not
    // read as an argument.
    args.insert(args.begin(), "pomly");
    // Clearing the streams and the error here means that the checks after a call see that run
    // alone, which the loops over case tables depend on.
    out_.str("");
    err_.str("");
    error_.reset();
    try {
      return app::Run(args, env(), out_, err_);
    } catch (const Error& e) {
      // Only the program's own Error becomes -1, a value that Run itself does not return. Other
      // exceptions pass through, and GoogleTest reports them as a failure of the test.
      error_ = e.what();
      return -1;
    }
  }

  // The messages of the log records written so far.
  std::vector<std::string> logMessages() const {
    std::vector<std::string> msgs;
    for (const std::string& rec : log_.Records()) {
      // The searched key with its colon and opening quote is 7 characters long, so the message
      // starts at at + 7 and runs to the next quote. For "exiting pomly" that quote stands 13
      // characters further on, and 13 is the length taken. This suits messages that contain no
      // quotes.
      auto at = rec.find("\"msg\":\"");
      msgs.push_back(rec.substr(at + 7, rec.find('"', at + 7) - at - 7));
    }
    return msgs;
  }

  // NO_COLOR works by being present, even when empty, so runs print without escapes unless a test
  // clears or replaces the map.
  std::map<std::string, std::string> env_ = {{"NO_COLOR", ""}};
  std::ostringstream out_, err_;
  std::optional<std::string> error_;
  // Captures log records for as long as the fixture lives, so a test can tell whether the after
  // hook ran by the message it logs.
  log::ScopedCapture log_;
};

// The flag forms and the command forms must give the same text. "-help" is among them because a
// long name is accepted with a single dash too.
TEST_F(AppTest, AppHelp) {
  for (const char* form : {"--help", "-h", "-help", "help", "h"}) {
    EXPECT_EQ(run({form}), 0) << form;
    EXPECT_EQ(out_.str(), kAppHelp) << form;
  }
}

TEST_F(AppTest, CommandHelp) {
  struct Case {
    std::vector<std::string> args;
    // A reference is enough, as the constants at namespace scope outlive the table, and it avoids
    // copying the long texts.
    const std::string& help;
  };
  // Covers both word orders, help before the command and help after it, with the short alias h in
  // each. "help help" and "help --help" describe the help command itself.
  const Case cases[] = {
      {{"list", "--help"}, kListHelp},
      {{"help", "list"}, kListHelp},
      {{"h", "list"}, kListHelp},
      {{"list", "help"}, kListHelp},
      {{"list", "h"}, kListHelp},
      {{"stats", "--help"}, kStatsHelp},
      {{"delete-timer", "--help"}, kDeleteTimerHelp},
      {{"resume", "-h"}, kResumeHelp},
      {{"help", "help"}, kHelpHelp},
      {{"help", "--help"}, kHelpHelp},
      // The help sub-command wins over the action, after the flags are read.
      {{"edit-tag", "--period", "today", "help"}, kEditTagHelp},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.args), 0) << ::testing::PrintToString(c.args);
    EXPECT_EQ(out_.str(), c.help) << ::testing::PrintToString(c.args);
  }
}

// Each case fails while flags are being read, before an action runs. The message names the flag
// with one dash however many were typed, so --work is reported as -work.
TEST_F(AppTest, MalformedCommandLines) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
    const std::string& help;  // of the level where reading failed
  };
  // The cases fix some less obvious rules. "-ds" is one flag name, not -d and -s together. A flag
  // must be written at a level that defines it: --no-color fails before a command, and --work
  // fails after resume although it is a global flag. The last number has 20 digits and is above
  // 18446744073709551615, the largest unsigned 64-bit value, so it is out of range and not a parse
  // error.
  const Case cases[] = {
      {{"--nosuch"}, "flag provided but not defined: -nosuch", kAppHelp},
      {{"--no-color"}, "flag provided but not defined: -no-color", kAppHelp},
      {{"-ds"}, "flag provided but not defined: -ds", kAppHelp},
      {{"--work"}, "flag needs an argument: -work", kAppHelp},
      {{"-int", "x"}, "invalid value \"x\" for flag -int: parse error", kAppHelp},
      {{"--strict=maybe"}, "invalid boolean value \"maybe\" for -strict: parse error", kAppHelp},
      {{"resume", "--work", "50"}, "flag provided but not defined: -work", kResumeHelp},
      {{"list", "--port", "1"}, "flag provided but not defined: -port", kListHelp},
      {{"list", "---json"}, "bad flag syntax: ---json", kListHelp},
      {{"stats", "--port", "99999999999999999999"},
       "invalid value \"99999999999999999999\" for flag -port: value out of range",
       kStatsHelp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(run(c.args), -1);
    EXPECT_EQ(error_.value_or(""), c.message);
    // The message and the help go to standard output. The same message also travels in the
    // exception, from which the caller prints its own error line.
    EXPECT_EQ(out_.str(), "Incorrect Usage: " + c.message + "\n\n" + c.help);
  }
}

// The after hook logs one record, so the number of records shows how many runs reached it. The
// expected counts build on each other, because the capture is not cleared between runs.
TEST_F(AppTest, HooksRunOnlyOnceACommandIsReached) {
  // A malformed global flag ends the run before the hooks.
  (void)run({"--nosuch"});
  EXPECT_TRUE(logMessages().empty());
  // A malformed command flag comes after the before-hook, so the after-hook runs.
  (void)run({"list", "--nosuch"});
  // One record, although two runs were made: the first ended at its global flag and logged
  // nothing.
  EXPECT_EQ(logMessages(), std::vector<std::string>{"exiting pomly"});
  // A failing action, and a help command, also pass the after-hook.
  cli::App app = Get();
  // The record is set up by hand because run always uses the unchanged command table, and this
  // test needs a command that fails without any outside condition.
  app.env = env();
  app.writer = &out_;
  app.error_writer = &err_;
  cli::Command fail;
  fail.name = "fail";
  fail.usage = "fails on purpose";
  fail.action = [](cli::Context&) { throw Error("failed on purpose"); };
  app.commands.push_back(fail);
  // The app is passed as a copy. The exception has to come out of cli::Run, and the after hook has
  // to have run by then, which the count below confirms.
  EXPECT_THROW((void)cli::Run(app, {"pomly", "fail"}), Error);
  EXPECT_EQ(run({"help"}), 0);
  // The three records come from the malformed list command, the failing action and the help
  // command.
  EXPECT_EQ(logMessages().size(), 3u);
  // The record carries no context values: pid is its last key. (Matched in
  // parts: GoogleTest's regular expressions on Windows have no brackets.)
  const std::string record = log_.Records().back();
  // Matching this as one piece fixes the order of the keys and shows that nothing stands between
  // the message and pid.
  const std::string middle = R"(","level":"INFO","msg":"exiting pomly","pid":)";
  EXPECT_THAT(record, AllOf(StartsWith(R"({"time":")"), HasSubstr(middle), EndsWith("}\n")));
  const size_t pid_at = record.find(middle) + middle.size();
  // The record ends in a brace and a newline, so the brace is at size() - 2. The first character
  // after pid_at that is no digit must be that brace, so pid is a plain number and no further key
  // follows it.
  EXPECT_EQ(record.find_first_not_of("0123456789", pid_at), record.size() - 2) << record;
  // An empty number would pass the check above, since the brace would then stand at pid_at itself.
  // This one asks for at least one digit.
  EXPECT_GT(record.size() - 2, pid_at) << record;
}

// An unknown topic is not an Error: the run returns status 3 and writes its message to standard
// error, while standard output stays empty.
TEST_F(AppTest, HelpForAnUnknownTopic) {
  EXPECT_EQ(run({"help", "nosuch"}), 3);
  EXPECT_EQ(err_.str(), "No help topic for 'nosuch'\n");
  EXPECT_EQ(out_.str(), "");
  EXPECT_TRUE(logMessages().empty());  // the after-hook does not run
}

TEST_F(AppTest, VersionOutput) {
  const std::string release = ReleasePage(kVersion);
  EXPECT_EQ(release.substr(0, 8), "https://");
  // MatchesRegex has to match the whole string, so the leading .* covers the host part. The dots
  // of the version are escaped, because a bare dot would match any character.
  EXPECT_THAT(release, MatchesRegex(".*/pomly/releases/v1\\.4\\.2"));
  for (const char* form : {"--version", "-v"}) {
    EXPECT_EQ(run({form}), 0);
    // The output is just these two lines, as the fixture's environment does not set
    // POMLY_UPDATE_NOTIFIER.
    EXPECT_EQ(out_.str(), "pomly version v1.4.2\n" + release + "\n");
  }
  // Printing the version ends the run without the hooks, so nothing is logged.
  EXPECT_TRUE(logMessages().empty());
}

// Plays the shell's part: the words typed so far, then the completion flag. An empty last word
// stands for a cursor after a space, which is how completion of a flag's value is asked for.
TEST_F(AppTest, Completion) {
  // The alias h has a line of its own after help, and both come after the commands of the
  // application's table.
  const std::string commands =
      "delete\ndelete-timer\nedit-config\nedit-"
      "tag\nexport\nimport\nlist\nresume\nstats\nstatus\nhelp\n"
      "h\n";
  const std::string help_usage = "Shows a list of commands or help for one command";
  // The order is that of kPeriods, with all-time first, not the order in the flag's usage text.
  const std::string periods =
      "all-time\ntoday\nyesterday\n7days\n14days\n30days\n90days\n180days\n365days\n";
  // The built-in sounds, "off", and the line that asks the shell for file names.
  const std::string sounds =
      "bell\nbirds\ncoffee_shop\nfireplace\nloud_bell\nplayground\nrain\ntick_tock\nwind\noff\n"
      ":files\n";
  // The shell field becomes the SHELL variable. With zsh, commands are printed as name:usage; with
  // the other values used here, only the names are.
  struct Case {
    std::vector<std::string> args;
    std::string shell;
    std::string expected;
  };
  // Unfinished or wrong words must not stop completion: "nosuch" still lists the commands. Values
  // are printed without descriptions even for zsh, as the stats -period case shows. A flag whose
  // value is free text or a number gives no output at all, so the shell is not offered something
  // misleading.
  const Case cases[] = {
      {{}, "/bin/bash", commands},
      {{"nosuch"}, "", commands},
      {{"--work", "5", ""}, "", commands},
      {{},
       "/usr/bin/zsh",
       "delete:Permanently delete the specified sessions\n"
       "delete-timer:Permanently delete the specified paused timers\n"
       "edit-config:Edit the configuration file\n"
       "edit-tag:Edit the tags for a set of pomly sessions\n"
       "export:Write sessions to standard output or a file as JSON lines, CSV or iCalendar\n"
       "import:Add sessions from exports, another machine's database file or Timewarrior\n"
       "list:List all the sessions within the specified time period\n"
       "resume:Resume a previously interrupted timer\n"
       "stats:Track your progress with detailed statistics reporting. Defaults to a reporting "
       "period of 7 days\n"
       "status:Print the status of the timer\n"
       "help:" +
           help_usage + "\nh:" + help_usage + "\n"},
      {{"list"}, "", "help\nh\n"},
      {{"list"}, "zsh", "help:" + help_usage + "\nh:" + help_usage + "\n"},
      // Flags of the level: names beginning with the typed part, not equal to it.
      {{"-w"}, "", "--work\n--work-sound\n--ws\n"},
      {{"--s"},
       "",
       "--short-break\n--since\n--sound\n--sound-on-break\n--sob\n--session-cmd\n--strict\n"
       "--session-start-cmd\n"},
      {{"list", "--p"}, "", "--period\n"},
      {{"resume", "-s"},
       "",
       "--sound\n--sound-on-break\n--sob\n--session-cmd\n--strict\n--session-start-cmd\n"
       "--select\n"},
      // After "--" one-letter names are left out, and so are names already given.
      {{"list", "--period", "today", "--"},
       "",
       "--start\n--end\n--tag\n--no-color\n--json\n--help\n"},
      // A flag's value: the names it takes, wherever the flag is.
      {{"list", "--period", ""}, "", periods},
      {{"edit-tag", "-p", ""}, "", periods},
      {{"delete", "--period", ""}, "", periods},
      {{"stats", "-period", ""}, "zsh", periods},
      {{"--sound", ""}, "", sounds},
      {{"--work-sound", ""}, "", sounds},
      {{"-bs", ""}, "", sounds},
      {{"--tag", "x", "--ws", ""}, "", sounds},
      {{"resume", "--sound", ""}, "", sounds},
      {{"resume", "--break-sound", ""}, "", sounds},
      {{"--session-cmd", ""}, "", ":files\n"},
      {{"resume", "-cmd", ""}, "", ":files\n"},
      // Values that are no name from a list and no file: nothing.
      {{"--work", ""}, "", ""},
      {{"-int", ""}, "", ""},
      {{"--since", ""}, "", ""},
      {{"-t", ""}, "", ""},
      {{"list", "--start", ""}, "", ""},
      {{"edit-tag", "-t", ""}, "", ""},
      {{"export", "--format", ""}, "", "json\ncsv\nics\n"},
      {{"export", "-o", ""}, "", ":files\n"},
      {{"import", "--from", ""}, "", "pomly\ntimewarrior\n"},
      {{"import", ""}, "", "help\nh\n:files\n"},
      {{"import", "--d"}, "", "--dry-run\n"},
      {{"stats", "--port", ""}, "", ""},
      // The help command's topic: the commands.
      {{"help", ""}, "", commands},
      {{"h", ""}, "", commands},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args) + " SHELL=" + c.shell);
    // Written for each case, also when empty, so the shell of the case before does not carry over.
    env_["SHELL"] = c.shell;
    std::vector<std::string> args = c.args;
    // The completion flag goes last, after the words typed so far.
    args.emplace_back("--generate-bash-completion");
    // The status is 0 for each case, also where the same words without the completion flag would
    // be an error, such as a flag still waiting for its value.
    EXPECT_EQ(run(args), 0);
    EXPECT_EQ(out_.str(), c.expected);
  }
  // Completion passes none of the logging hooks, so pressing the completion key leaves no records
  // in the log.
  EXPECT_TRUE(logMessages().empty());
}

TEST_F(AppTest, AppHelpInColour) {
  // Removes NO_COLOR, which the fixture sets by default; with it in place no escapes would be
  // printed.
  env_.clear();
  EXPECT_EQ(run({"--help"}), 0);
  const std::string help = out_.str();
  // Code 33 is yellow for headings, 32 is green for names, and 0 resets the style. The blank after
  // a long flag name lies inside the green part, so the reset follows the blank and not the name.
  EXPECT_THAT(help, HasSubstr("\x1b[33mDESCRIPTION\x1b[0m\n"));
  EXPECT_THAT(help, HasSubstr("\x1b[33mENVIRONMENTAL VARIABLES\x1b[0m\n"));
  EXPECT_THAT(help, HasSubstr("   \x1b[32mdelete\x1b[0m        Permanently delete"));
  EXPECT_THAT(help, HasSubstr("   \x1b[32mhelp, h\x1b[0m       Shows a list"));
  EXPECT_THAT(help, HasSubstr("    \x1b[32m-s\x1b[0m, \x1b[32m--short-break \x1b[0m\n"));
  EXPECT_THAT(help, HasSubstr("    \x1b[32m-int\x1b[0m, \x1b[32m--long-break-interval \x1b[0m\n"));
  EXPECT_THAT(help, HasSubstr("     \x1b[32m--since \x1b[0m\n"));
  // Every coloured name carries the same escapes, so the columns line up as without colour.
  EXPECT_EQ(ui::StripSgr(help), kAppHelp);
}

// Sprint is called after the run to see the style that run left behind, which is the one the
// caller's error line would get.
TEST_F(AppTest, ErrorLineStyleFollowsTheBeforeHook) {
  env_.clear();
  (void)run({"--nosuch"});  // failed before the hook: the standard style
  // Here the label has two blanks on each side and the bright colours 101 and 91. The before hook
  // changes it to one blank and the normal colours 41 and 31.
  EXPECT_EQ(ui::Sprint(ui::Level::kError, "e"), "\x1b[30;101m  ERROR  \x1b[0m \x1b[91me\x1b[0m");
  (void)run({"list", "--nosuch"});  // the hook ran
  EXPECT_EQ(ui::Sprint(ui::Level::kError, "e"), "\x1b[41;30m ERROR \x1b[0m \x1b[31me\x1b[0m");
}

// Compares the two kinds of switch. The flag goes by its value, so --no-color=false leaves colours
// on, while the environment variables go by being set, so an empty NO_COLOR turns them off.
TEST_F(AppTest, ColourSwitches) {
  struct Case {
    std::map<std::string, std::string> env;
    std::vector<std::string> args;
    bool plain;
  };
  const Case cases[] = {
      // This fixture has no database file, so stats fails as it opens the
      // store: the switch is seen, and no server starts.
      {{}, {"stats"}, false},
      {{}, {"stats", "--no-color"}, true},
      {{}, {"stats", "--no-color=true"}, true},
      {{}, {"stats", "--no-color=false"}, false},
      {{{"NO_COLOR", ""}}, {"status"}, true},
      {{{"POMLY_NO_COLOR", "1"}}, {"status"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // SetUp runs once per test and not once per case. Without this reset, the first case that
    // turns colours off would leave plain mode on for the later ones.
    ui::ResetForTesting();
    env_ = c.env;
    // Each run is meant to fail. The check is about the colour mode in force afterwards, when the
    // caller would print its error line.
    EXPECT_EQ(run(c.args), -1);
    EXPECT_EQ(ui::Plain(), c.plain);
    // Plain mode empties the error label, also the one the before-hook set.
    EXPECT_EQ(ui::Sprint(ui::Level::kError, "e") == "e", c.plain);
  }
}

// Runs the real record with every action replaced by one that records what it read.
class AppFlagsTest : public AppTest {
 protected:
  struct Seen {
    // Stays empty when no action ran, which is how a test can tell that the help sub-command took
    // over.
    std::string action;
    std::vector<std::string> args;
    std::function<void(Context&)> probe;
  };

  // Unlike run, this lets exceptions through and does not clear the streams. The recorders print
  // nothing, so out_ holds only what the cli layer itself wrote.
  int runCapturing(std::vector<std::string> args, const std::function<void(Context&)>& probe) {
    cli::App app = Get();
    app.writer = &out_;
    app.error_writer = &err_;
    app.env = env();
    // Clears what the previous call recorded, so an old action name can't pass for a new one.
    seen_ = {};
    // The outer lambda is called while the table is being changed and fixes the command's name;
    // the inner one runs later as the action. The name and the probe are captured by value, so the
    // recorder does not depend on the loop variable or on this app object.
    auto capture = [this, probe](const std::string& name) {
      return [this, probe, name](cli::Context& c) {
        // The Context exists only during the action, so the probe has to make its checks here. The
        // arguments are stored in seen_ because tests compare them after the run.
        Context ctx(c);
        seen_.action = name;
        seen_.args = ctx.Args();
        if (probe) probe(ctx);
      };
    };
    // Changes the actions only. Flags, hooks and the help command stay as they are in a real run,
    // so the parsing under test is the real one.
    for (cli::Command& cmd : app.commands) cmd.action = capture(cmd.name);
    app.default_action = capture("default");
    args.insert(args.begin(), "pomly");
    return cli::Run(app, args);
  }

  Seen seen_;
};

// Each case names the action it expects and a probe that reads the flags from inside that action,
// where lookup by level is in effect.
TEST_F(AppFlagsTest, FlagSyntax) {
  struct Case {
    std::vector<std::string> args;
    std::string action;
    std::function<void(Context&)> check;
  };
  // Numbers follow the prefixes of C++ literals: 0x10 reads as 16, 010 is octal and reads as 8,
  // and 0b11 reads as 3. When a flag is repeated, under its alias or its long name, the last value
  // counts, so "-w 1 --work=2" gives 2. A value may follow as the next word or after an equals
  // sign.
  const Case cases[] = {
      // -s means short-break globally, start after list, select after resume.
      {{"-s", "10"}, "default", [](Context& c) { EXPECT_EQ(c.Text("short-break"), "10"); }},
      {{"list", "-s", "2024-01-01"},
       "list",
       [](Context& c) { EXPECT_EQ(c.Text("start"), "2024-01-01"); }},
      {{"resume", "-s"}, "resume", [](Context& c) { EXPECT_TRUE(c.Switch("select")); }},
      {{"--strict", "--strict=false"},
       "default",
       [](Context& c) {
         // The later --strict=false wins over the earlier --strict, yet the flag still counts as
         // set. That lets an action tell an explicit false from a flag that was not given.
         EXPECT_FALSE(c.Switch("strict"));
         EXPECT_TRUE(c.IsSet("strict"));
       }},
      {{"-int", "0x10"},
       "default",
       [](Context& c) { EXPECT_EQ(c.Number("long-break-interval"), 16u); }},
      {{"-int=010"}, "default", [](Context& c) { EXPECT_EQ(c.Number("long-break-interval"), 8u); }},
      {{"--long-break-interval", "0b11"},
       "default",
       [](Context& c) { EXPECT_EQ(c.Number("long-break-interval"), 3u); }},
      {{"-w", "1", "--work=2"}, "default", [](Context& c) { EXPECT_EQ(c.Text("work"), "2"); }},
      // Global flags stay readable from a command that has none of that name.
      {{"--work", "5", "stats"},
       "stats",
       [](Context& c) {
         // The value was typed before the command name and is still found, because stats has no
         // work flag of its own to hide it. The lines below read the defaults of stats.
         EXPECT_EQ(c.Text("work"), "5");
         EXPECT_EQ(c.Text("period"), "7days");
         EXPECT_EQ(c.Number("port"), 1111u);
         EXPECT_FALSE(c.Switch("json"));
       }},
      {{"list"}, "list", [](Context& c) { EXPECT_EQ(c.Text("period"), ""); }},
      {{"-t", "a,b", "resume", "-t", "c"},
       "resume",
       [](Context& c) { EXPECT_EQ(c.Text("tag"), "c"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(runCapturing(c.args, c.check), 0);
    // Also proves that the probe ran. Its expectations sit inside the action, so if no action were
    // reached they would be skipped without a failure.
    EXPECT_EQ(seen_.action, c.action);
  }
}

// Checks where flag reading stops and which words reach the action. The first plain word decides
// the command, and the words after it are not looked up again.
TEST_F(AppFlagsTest, PositionalArguments) {
  struct Case {
    std::vector<std::string> args;
    std::string action;
    std::vector<std::string> positional;
  };
  // In "foo list" the second word is an argument, not the list command. In the edit-tag case help
  // comes after another word, so it too is an ordinary argument. A "--" is dropped, and what
  // follows it is kept as typed, even if it looks like a flag.
  const Case cases[] = {
      {{"foo"}, "default", {"foo"}},  // a word that names no command starts the timer
      {{"foo", "list"}, "default", {"foo", "list"}},
      {{"--", "--work", "5"}, "default", {"--work", "5"}},  // "--" ends the flags
      {{"edit-tag", "--period", "today", "a", "help"}, "edit-tag", {"a", "help"}},
      {{"list", "--", "-s"}, "list", {"-s"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // The null becomes an empty std::function, which the recorder tests for before calling it.
    EXPECT_EQ(runCapturing(c.args, nullptr), 0);
    EXPECT_EQ(seen_.action, c.action);
    EXPECT_EQ(seen_.args, c.positional);
  }
  // The help sub-command stops the action.
  EXPECT_EQ(runCapturing({"edit-tag", "--period", "today", "help"}, nullptr), 0);
  // The recorder for edit-tag was not called, and runCapturing had cleared the name from the cases
  // above.
  EXPECT_EQ(seen_.action, "");
  // The streams are not cleared between these runs, so this comparison also shows that none of the
  // earlier cases printed anything.
  EXPECT_EQ(out_.str(), kEditTagHelp);
}

}  // namespace
}  // namespace pomly::app
