/*
 * Drives Run with short command lines against a two-command application and checks what was
 * called, printed, returned or thrown. The fixture builds the record afresh for each test. Its
 * hooks and actions append their names to one call list, and its writers are string streams, so
 * the order of events and the exact output can both be compared. These recordings pile up over the
 * runs of one test, which is why tests empty them between steps. A few checks build contexts
 * directly from parsed flags instead of going through Run.
 */
#include "internal/cli/app.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "internal/cli/completion.h"
#include "internal/errors/error.h"
#include "internal/testing/test_util.h"
#include "internal/ui/color.h"

namespace pomly::cli {
namespace {

// A small application exercising the framework's mechanics; the program's own
// record and its exact texts are tested in app/.
class CliAppTest : public ::testing::Test {
 protected:
  // The plain-output state lives outside the application record and outlasts a run, so it is reset
  // both before and after each test.
  void SetUp() override {
    ui::ResetForTesting();
    app_.name = "tool";
    app_.version = "v0.1";
    app_.shell_completion = true;
    // The global tag has the same name and alias as run's own tag but a different default (empty
    // against "x"), so the value read shows which level answered.
    app_.flags = {TextFlag("tag", {"t"}, "global tag"), SwitchFlag("strict", {}, "strict")};
    app_.commands = {
        Command{"run",
                {"r"},
                "Run it",
                "",
                "",
                {TextFlag("tag", {"t"}, "own tag", "x"), SwitchFlag("no-color", {}, "plain")},
                [this](Context& c) { record("run", c); }},
        Command{"fail",
                {},
                "Fail",
                "",
                "",
                {},
                [this](Context& c) {
                  // Recorded before the throw, so the call list proves the action was reached.
                  record("fail", c);
                  throw Error("it failed");
                }},
    };
    app_.default_action = [this](Context& c) { record("default", c); };
    app_.before = [this](Context&) { calls_.push_back("before"); };
    app_.after = [this](Context&) { calls_.push_back("after"); };
    // One short line stands in for the whole app help and can be compared exactly; the help of a
    // single command does not go through this layout.
    app_.help_layout = [](const App& a) { return "HELP " + a.name + "\n"; };
    app_.writer = &out_;
    app_.error_writer = &err_;
    // Looks into env_ at the time of the call, so a test may change variables after SetUp. A
    // variable present with an empty value gives an empty string, not nullopt; the colour test
    // depends on that difference.
    app_.env = [this](std::string_view name) -> std::optional<std::string> {
      auto it = env_.find(std::string(name));
      if (it == env_.end()) return std::nullopt;
      return it->second;
    };
  }
  void TearDown() override { ui::ResetForTesting(); }

  // Copies what the action can see into the fixture, since the context is gone once Run returns.
  // The plain state is sampled here because it has to hold while the action is running, not just
  // afterwards.
  void record(const std::string& what, Context& c) {
    calls_.push_back(what);
    seen_tag_ = c.Text("tag");
    seen_strict_ = c.Switch("strict");
    seen_args_ = c.Args();
    plain_in_action_ = ui::Plain();
  }

  // Puts the program name in front, as Run expects. Run takes the record by value, so the built-in
  // commands and flags it adds never pile up in app_ and one test can call this many times.
  int run(std::vector<std::string> args) {
    args.insert(args.begin(), "tool");
    return cli::Run(app_, args);
  }

  App app_;
  std::ostringstream out_, err_;
  std::map<std::string, std::string> env_;
  std::vector<std::string> calls_;
  std::string seen_tag_;
  bool seen_strict_ = false;
  std::vector<std::string> seen_args_;
  bool plain_in_action_ = false;
};

TEST_F(CliAppTest, HooksWrapTheCommand) {
  // --strict is a switch and takes no following word, so "r" is the first positional argument. The
  // alias selects run, and only "a" and "b" are left for it.
  EXPECT_EQ(run({"--strict", "r", "a", "b"}), 0);
  EXPECT_EQ(calls_, (std::vector<std::string>{"before", "run", "after"}));
  EXPECT_EQ(seen_args_, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(seen_strict_);  // a global flag, read from the command
}

TEST_F(CliAppTest, AfterHookRunsWhenTheActionFails) {
  EXPECT_ERROR(run({"fail"}), "it failed");
  EXPECT_EQ(calls_, (std::vector<std::string>{"before", "fail", "after"}));
}

TEST_F(CliAppTest, UnknownFirstWordRunsTheDefaultAction) {
  // "g" is consumed as the value of -t, which makes "nosuch" the first positional argument. Only
  // that word is tried as a command name: the later "run" stays a plain argument, and the default
  // action receives both words.
  EXPECT_EQ(run({"-t", "g", "nosuch", "run"}), 0);
  EXPECT_EQ(calls_, (std::vector<std::string>{"before", "default", "after"}));
  EXPECT_EQ(seen_tag_, "g");
  EXPECT_EQ(seen_args_, (std::vector<std::string>{"nosuch", "run"}));
}

TEST_F(CliAppTest, FlagReadersPreferTheCommandsOwnFlag) {
  // The global tag is given here and run's is not, yet run's default wins: the level that defines
  // the name decides, not whether a value was given.
  EXPECT_EQ(run({"-t", "global", "run"}), 0);
  EXPECT_EQ(seen_tag_, "x");  // run's own tag, at its default
  EXPECT_EQ(run({"-t", "global", "run", "-t", "own"}), 0);
  EXPECT_EQ(seen_tag_, "own");

  // These vectors are named locals because a context keeps pointers to its flags and its parent,
  // which must outlive it.
  const std::vector<Flag> globals = {TextFlag("work", {"w"}, ""), NumberFlag("port", {}, "", 9)};
  const std::vector<Flag> own = {SwitchFlag("work", {}, "")};
  Context global(app_, nullptr, globals, ParseFlags(globals, {"-w", "5"}).values, {});
  Context command(app_, nullptr, own, ParseFlags(own, {}).values, {}, &global);
  EXPECT_EQ(global.Text("w"), "5");  // aliases work too
  EXPECT_TRUE(global.IsSet("work"));
  EXPECT_FALSE(global.IsSet("port"));
  // The search stops at the command's own work flag although its type does not fit, so the global
  // "5" is not reached.
  EXPECT_EQ(command.Text("work"), "");    // shadowed by a switch: zero value
  EXPECT_EQ(command.Number("port"), 9u);  // falls back to the global default
  EXPECT_EQ(command.Text("nosuch"), "");
  EXPECT_FALSE(command.Switch("nosuch"));
  EXPECT_EQ(command.Number("nosuch"), 0u);
}

// The global level fails before any hook and shows the app help. A command's flags are read only
// after the before-hook, so a mistake there shows that command's help and still runs both hooks.
TEST_F(CliAppTest, MalformedLinePrintsTheLevelsHelpAndThrows) {
  try {
    (void)run({"--nosuch"});
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "flag provided but not defined: -nosuch");
    EXPECT_EQ(e.code(), Code::kUsage);
  }
  EXPECT_EQ(out_.str(), "Incorrect Usage: flag provided but not defined: -nosuch\n\nHELP tool\n");
  EXPECT_TRUE(calls_.empty());  // neither hook ran

  out_.str("");
  EXPECT_ERROR(run({"run", "-t"}), "flag needs an argument: -t");
  // 45 characters are the 17 of "Incorrect Usage: ", the 26 of the message and two newlines; the
  // command's help follows.
  EXPECT_EQ(out_.str().substr(0, 45), "Incorrect Usage: flag needs an argument: -t\n\n");
  EXPECT_NE(out_.str().find("NAME:\n   tool run - Run it\n"), std::string::npos);
  EXPECT_EQ(calls_, (std::vector<std::string>{"before", "after"}));
}

TEST_F(CliAppTest, HelpAndVersionAnswerBeforeTheHooks) {
  // Help wins when both flags are given, and a command named after --help is not run.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-h"}, {"--help", "run"}, {"-v", "-h"}}) {
    out_.str("");
    EXPECT_EQ(run(args), 0);
    EXPECT_EQ(out_.str(), "HELP tool\n");
  }
  out_.str("");
  EXPECT_EQ(run({"--version"}), 0);
  EXPECT_EQ(out_.str(), "tool version v0.1\n");
  app_.version_printer = [](Context& c) { c.out() << "custom\n"; };
  out_.str("");
  EXPECT_EQ(run({"-v"}), 0);
  EXPECT_EQ(out_.str(), "custom\n");
  EXPECT_TRUE(calls_.empty());
}

TEST_F(CliAppTest, HelpCommandAndSubcommand) {
  EXPECT_EQ(run({"h"}), 0);
  EXPECT_EQ(out_.str(), "HELP tool\n");
  // Four ways to reach the same text. In the third, -t takes "v" as its value, so "h" is run's
  // first positional argument and names the help sub-command.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"help", "r"},
                                               {"run", "help"},
                                               {"run", "-t", "v", "h"},
                                               {"r", "--help"}}) {
    out_.str("");
    EXPECT_EQ(run(args), 0);
    // 28 characters cover the heading, the name line and the blank line after it.
    EXPECT_EQ(out_.str().substr(0, 28), "NAME:\n   tool run - Run it\n\n");
  }
  // Only the action is counted, because the hooks may run around these help requests.
  EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "run"), 0);

  // Drops the hook calls left by the runs above so that the last check sees a single run.
  calls_.clear();
  out_.str("");
  // An unknown topic is reported through the return value 3, not by an exception.
  EXPECT_EQ(run({"help", "nosuch"}), 3);
  EXPECT_EQ(err_.str(), "No help topic for 'nosuch'\n");
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(calls_, (std::vector<std::string>{"before"}));  // no after-hook
}

TEST_F(CliAppTest, ColourSwitches) {
  // The runs that expect colours come first: once a run has turned them off they stay off until
  // the reset below.
  EXPECT_EQ(run({"run"}), 0);
  EXPECT_FALSE(plain_in_action_);
  EXPECT_EQ(run({"run", "--no-color=false"}), 0);
  EXPECT_FALSE(plain_in_action_);
  EXPECT_EQ(run({"run", "--no-color"}), 0);
  EXPECT_TRUE(plain_in_action_);

  for (const char* var : {"NO_COLOR", "POMLY_NO_COLOR"}) {
    // Without this reset the state left by the previous run would satisfy the check whatever the
    // variable did.
    ui::ResetForTesting();
    env_ = {{var, ""}};  // present, even empty
    // The help sub-command keeps the failing action from throwing. This command defines no
    // no-color flag, so only the variable can turn colours off.
    EXPECT_EQ(run({"fail", "help"}), 0);
    EXPECT_TRUE(ui::Plain()) << var;
  }
}

TEST_F(CliAppTest, CompletionRunsNoHooks) {
  EXPECT_EQ(run({"--generate-bash-completion"}), 0);
  // Names come in record order, each followed by its aliases, with the added help command last.
  EXPECT_EQ(out_.str(), "run\nr\nfail\nhelp\nh\n");
  out_.str("");
  EXPECT_EQ(run({"r", "--generate-bash-completion"}), 0);
  EXPECT_EQ(out_.str(), "help\nh\n");
  out_.str("");
  EXPECT_EQ(run({"-t", "x", "-", "--generate-bash-completion"}), 0);
  // Each name is checked on its own: -t was given, --tag was not.
  EXPECT_EQ(out_.str(), "--tag\n--strict\n--help\n-h\n--version\n-v\n");
  EXPECT_TRUE(calls_.empty());
}

// The word being typed is the last argument before the marker; what it is
// depends on the words before it as the parser reads them.
TEST_F(CliAppTest, CompletionOffersWhatTheWordBeforeTakes) {
  Flag sound = TextFlag("sound", {"snd"}, "a sound");
  sound.value_names = [] { return std::vector<std::string>{"rain", "off"}; };
  // The flags cover the combinations: sound offers names and files, period names only, script
  // files only, and count neither.
  sound.value_files = true;
  Flag period = TextFlag("period", {"p"}, "a period");
  period.value_names = [] { return std::vector<std::string>{"today", "7days"}; };
  Flag script = TextFlag("script", {}, "a script");
  script.value_files = true;
  app_.flags.push_back(sound);
  app_.flags.push_back(NumberFlag("count", {}, "a number"));
  app_.commands[0].flags.push_back(period);
  app_.commands[0].flags.push_back(script);
  const std::string commands = "run\nr\nfail\nhelp\nh\n";
  const std::string files(kCompleteFiles);

  struct Case {
    std::vector<std::string> args;
    std::string expected;
  };
  // In the case ending in "--period=today" and "-", --period is left out as already given while
  // its alias -p is still offered. After "help", a typed "--" leaves out the one-letter -h.
  const Case cases[] = {
      // A flag's value: its names, and the file directive when files fit.
      {{"--sound", ""}, "rain\noff\n" + files + "\n"},
      {{"-snd", ""}, "rain\noff\n" + files + "\n"},
      {{"--strict", "--sound", "ra"}, "rain\noff\n" + files + "\n"},
      {{"run", "--period", ""}, "today\n7days\n"},
      {{"r", "-t", "x", "-p", ""}, "today\n7days\n"},
      {{"run", "--script", ""}, files + "\n"},
      // Values without candidates: nothing, not the commands.
      {{"--tag", ""}, ""},
      {{"--count", ""}, ""},
      {{"run", "-t", ""}, ""},
      // The value is given already: the level's candidates again.
      {{"--sound", "rain", ""}, commands},
      {{"--sound=rain", ""}, commands},
      {{"--strict", ""}, commands},
      {{"run", "--period", "today", ""}, "help\nh\n"},
      {{"run", "--period=today", "-"}, "--tag\n-t\n--no-color\n-p\n--script\n--help\n-h\n"},
      // Not a flag where the parser reads it: after "--", after a positional
      // argument, or the value of another flag.
      {{"run", "--", "--period", ""}, "help\nh\n"},
      {{"run", "arg", "--period", ""}, "help\nh\n"},
      {{"--tag", "--sound", ""}, commands},
      // A global flag's value is not taken for a command's.
      {{"run", "--sound", ""}, "help\nh\n"},
      // The help command's topic is a command; nothing follows a topic.
      {{"help", ""}, commands},
      {{"h", ""}, commands},
      {{"help", "run", ""}, ""},
      {{"help", "--"}, "--help\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    out_.str("");
    std::vector<std::string> args = c.args;
    // The marker goes last, which leaves the final word of the case as the one being typed, even
    // when it is empty.
    args.emplace_back(kCompletionFlag);
    EXPECT_EQ(run(args), 0);
    EXPECT_EQ(out_.str(), c.expected);
  }
  // The help command's topics carry their usage for zsh, as commands do.
  env_["SHELL"] = "/bin/zsh";
  out_.str("");
  EXPECT_EQ(run({"help", "", std::string(kCompletionFlag)}), 0);
  EXPECT_EQ(out_.str(),
            "run:Run it\nr:Run it\nfail:Fail\nhelp:Shows a list of commands or help for one "
            "command\nh:Shows a list of commands or help for one command\n");
  EXPECT_TRUE(calls_.empty());
}

}  // namespace
}  // namespace pomly::cli
