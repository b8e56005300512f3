/*
 * Runs one command line against a declared App: adds the built-in help and version, parses the
 * global flags, picks a command and calls its action between the before and after hooks.
 * Completion, global help and version are answered first and return without either hook. Values
 * travel in Context objects, where a command's context points to the global one and falls back to
 * it for flags it doesn't have. Contexts hold pointers into the App, so the App must stay in place
 * for the whole run.
 */
#include "internal/cli/app.h"

#include <algorithm>
#include <iostream>
#include <utility>

#include "internal/cli/completion.h"
#include "internal/cli/tab_align.h"
#include "internal/errors/error.h"
#include "internal/ui/color.h"

namespace pomly::cli {
namespace {

constexpr std::string_view kHelpUsage = "Shows a list of commands or help for one command";

// Thrown by the help command for a topic that names no command: the run ends
// with status 3 and without the after-hook.
struct HelpTopicMissing {};

Flag helpFlag() {
  Flag f = SwitchFlag("help", {"h"}, "show help");
  f.show_default = false;
  return f;
}

bool hasFlag(const std::vector<Flag>& flags, std::string_view name) {
  return std::any_of(flags.begin(), flags.end(), [&](const Flag& f) { return f.HasName(name); });
}

const Command* findCommand(const App& app, std::string_view name) {
  for (const Command& cmd : app.commands) {
    if (cmd.name == name ||
        std::find(cmd.aliases.begin(), cmd.aliases.end(), name) != cmd.aliases.end()) {
      return &cmd;
    }
  }
  return nullptr;
}

std::ostream& writerOf(const App& app) { return app.writer ? *app.writer : std::cout; }
std::ostream& errorWriterOf(const App& app) {
  return app.error_writer ? *app.error_writer : std::cerr;
}

void showAppHelp(const App& app) {
  std::ostream& out = writerOf(app);
  out << AlignColumns(app.help_layout ? app.help_layout(app) : StandardAppHelp(app));
  out.flush();
}

void showCommandHelp(const App& app, const Command& cmd) {
  std::ostream& out = writerOf(app);
  out << AlignColumns(CommandHelp(app, cmd));
  out.flush();
}

// A malformed command line: the message, the help of the level, then the error.
[[noreturn]] void usageError(const App& app, const Command* cmd, const std::string& message) {
  // The message and the help go to the normal output; the error itself is left to the caller of
  // Run.
  writerOf(app) << "Incorrect Usage: " << message << "\n\n";
  if (cmd != nullptr) {
    showCommandHelp(app, *cmd);
  } else {
    showAppHelp(app);
  }
  throw Error(message, Code::kUsage);
}

void helpAction(Context& ctx) {
  const App& app = ctx.app();
  if (ctx.Args().empty()) {
    showAppHelp(app);
    return;
  }
  // Only the first argument is looked up; further ones are ignored.
  const std::string& topic = ctx.Args().front();
  if (const Command* cmd = findCommand(app, topic)) {
    showCommandHelp(app, *cmd);
    return;
  }
  ctx.err() << "No help topic for '" << topic << "'\n";
  ctx.err().flush();
  throw HelpTopicMissing{};
}

// Reads a command's flags and runs it (step 8 of a run).
void runCommand(const App& app, const Command& cmd, const std::vector<std::string>& args,
                const Context& global, const std::vector<std::string>& all_args, bool completion) {
  ParsedFlags parsed = ParseFlags(cmd.flags, args);
  // While completing, the line may end in a half-typed flag, so a parse error is ignored and the
  // values read so far are used.
  if (parsed.error && !completion) usageError(app, &cmd, *parsed.error);
  Context ctx(app, &cmd, cmd.flags, std::move(parsed.values), std::move(parsed.args), &global);

  if (completion) {
    std::ostream& out = writerOf(app);
    // Comes first, since a word that is the value of a flag can be neither a command nor a file.
    if (const Flag* flag = FlagOfValue(cmd.flags, args)) {
      PrintValueCompletion(out, *flag);
    } else if (cmd.completes_commands) {
      // The help command's topic is a command; nothing follows a topic.
      if (ctx.Args().size() <= 1) PrintCompletion(out, ctx, app.commands, cmd.flags, all_args);
    } else {
      // A command's only sub-command is its help.
      Command help;
      // Built only to be listed as a candidate; a real "help" argument is handled further down.
      help.name = "help";
      help.aliases = {"h"};
      help.usage = std::string(kHelpUsage);
      PrintCompletion(out, ctx, {help}, cmd.flags, all_args);
      // A word that starts with a dash is a flag, so file names aren't offered for it.
      const bool typing_flag = !all_args.empty() && all_args.back().starts_with("-");
      if (cmd.completes_files && !typing_flag) out << kCompleteFiles << "\n" << std::flush;
    }
    return;
  }
  // Help comes before the action, which then doesn't run.
  if (ctx.Switch("help")) {
    showCommandHelp(app, cmd);
    return;
  }
  // The first argument "help" or "h" never reaches the action, so no command can take either word
  // there as its own.
  if (!ctx.Args().empty() && (ctx.Args().front() == "help" || ctx.Args().front() == "h")) {
    showCommandHelp(app, cmd);
    return;
  }
  // Without the hasFlag test, Switch would go on to the global flags when the command has no such
  // flag.
  if (hasFlag(cmd.flags, "no-color") && ctx.Switch("no-color")) ui::SetPlain(true);
  if (cmd.action) cmd.action(ctx);
}

}  // namespace

std::vector<std::string> Command::Names() const {
  std::vector<std::string> names{name};
  names.insert(names.end(), aliases.begin(), aliases.end());
  return names;
}

// Only values and args are owned. The app, the command, the flags and the parent are kept as
// pointers and must outlive the context.
Context::Context(const App& app, const Command* command, const std::vector<Flag>& flags,
                 std::vector<FlagValue> values, std::vector<std::string> args,
                 const Context* parent)
    : app_(&app),
      command_(command),
      flags_(&flags),
      values_(std::move(values)),
      args_(std::move(args)),
      parent_(parent) {
  // Makes values_ as long as flags_, because find uses one index for both; Run passes an empty
  // list for its first context.
  values_.resize(flags_->size());
}

// The context's own flags win over the parent's, so a command's "help" hides the global one. The
// flag and the value returned belong to the same context.
std::pair<const Flag*, const FlagValue*> Context::find(std::string_view name) const {
  for (size_t i = 0; i < flags_->size(); ++i) {
    if ((*flags_)[i].HasName(name)) return {&(*flags_)[i], &values_[i]};
  }
  if (parent_ != nullptr) return parent_->find(name);
  return {nullptr, nullptr};
}

// An unknown name or a flag of another type gives an empty text; Switch and Number likewise give
// false and 0.
std::string Context::Text(std::string_view name) const {
  auto [flag, value] = find(name);
  return flag != nullptr && flag->type == FlagType::kText ? value->text : std::string();
}

bool Context::Switch(std::string_view name) const {
  auto [flag, value] = find(name);
  return flag != nullptr && flag->type == FlagType::kSwitch && value->on;
}

uint64_t Context::Number(std::string_view name) const {
  auto [flag, value] = find(name);
  return flag != nullptr && flag->type == FlagType::kNumber ? value->number : 0;
}

bool Context::IsSet(std::string_view name) const {
  auto [flag, value] = find(name);
  return flag != nullptr && value->set;
}

std::optional<std::string> Context::Getenv(std::string_view name) const {
  // When the app brings its own lookup, the process environment isn't consulted, not even for
  // names it doesn't know.
  return app_->env ? app_->env(name) : platform::GetEnv(name);
}

std::ostream& Context::out() const { return writerOf(*app_); }
std::ostream& Context::err() const { return errorWriterOf(*app_); }
ui::LineReader& Context::Input() const {
  return app_->input != nullptr ? *app_->input : ui::StandardInput();
}

void ApplyColorSwitch(const Context& ctx) {
  // Only presence counts, so a variable set to an empty value also turns colours off. Nothing here
  // turns them on again.
  if (ctx.Getenv("NO_COLOR") || ctx.Getenv("POMLY_NO_COLOR")) ui::SetPlain(true);
}

void PrintVersionLine(Context& ctx) {
  ctx.out() << ctx.app().HelpName() << " version " << ctx.app().version << "\n";
  ctx.out().flush();
}

App WithBuiltins(App app) {
  for (Command& cmd : app.commands) {
    // What the app declares itself is kept, here and below, so running this on its own result adds
    // nothing.
    if (!hasFlag(cmd.flags, "help")) cmd.flags.push_back(helpFlag());
  }
  // Added after the loop above, so this command brings its own help flag.
  if (findCommand(app, "help") == nullptr) {
    Command help;
    help.name = "help";
    help.aliases = {"h"};
    help.usage = std::string(kHelpUsage);
    help.args_usage = "[command]";
    help.flags = {helpFlag()};
    help.action = helpAction;
    help.completes_commands = true;
    app.commands.push_back(std::move(help));
  }
  if (!hasFlag(app.flags, "help")) app.flags.push_back(helpFlag());
  // Without a version there is nothing to print, so no flag is offered.
  if (!app.version.empty() && !hasFlag(app.flags, "version")) {
    app.flags.push_back(SwitchFlag("version", {"v"}, "print the version"));
  }
  return app;
}

int Run(App declared, const std::vector<std::string>& argv) {
  // Taken whole: the declared record becomes the run's without a copy.
  const App app = WithBuiltins(std::move(declared));
  // An empty argv has no program name to skip, and begin() + 1 would be past its end.
  std::vector<std::string> args(argv.empty() ? argv.end() : argv.begin() + 1, argv.end());

  // Colours off for the whole run, from its first output on.
  Context env_only(app, nullptr, app.flags, {}, {});
  ApplyColorSwitch(env_only);

  // Step 1: completion mode.
  bool completion = false;
  if (app.shell_completion && !args.empty() && args.back() == kCompletionFlag) {
    completion = true;
    // Removed before parsing, so that the parser and the candidates see only what the user typed.
    args.pop_back();
  }

  // Step 2: the global flags.
  ParsedFlags parsed = ParseFlags(app.flags, args);
  // Thrown before the hooks start, so the after-hook doesn't run; a command's usage error comes
  // later, and there it does.
  if (parsed.error && !completion) usageError(app, nullptr, *parsed.error);
  Context global(app, nullptr, app.flags, std::move(parsed.values), std::move(parsed.args));
  const Command* cmd = global.Args().empty() ? nullptr : findCommand(app, global.Args().front());
  // Call only when cmd is set: then there is at least one argument, and begin() + 1 is valid.
  auto rest = [&] {
    return std::vector<std::string>(global.Args().begin() + 1, global.Args().end());
  };

  // Step 3: completion candidates.
  if (completion) {
    if (const Flag* flag = FlagOfValue(app.flags, args)) {
      PrintValueCompletion(writerOf(app), *flag);  // a global flag's value
    } else if (cmd != nullptr) {
      runCommand(app, *cmd, rest(), global, args, true);
    } else {
      PrintCompletion(writerOf(app), global, app.commands, app.flags, args);
    }
    return 0;
  }

  // Steps 4 and 5: the global help and version flags.
  if (global.Switch("help")) {
    showAppHelp(app);
    return 0;
  }
  if (!app.version.empty() && global.Switch("version")) {
    if (app.version_printer) {
      app.version_printer(global);
    } else {
      PrintVersionLine(global);
    }
    return 0;
  }

  // Steps 6 to 9: before-hook, the command or the default action, after-hook.
  try {
    // Inside the try, so a before-hook that throws is still followed by the after-hook, unless it
    // throws Fatal.
    if (app.before) app.before(global);
    if (cmd != nullptr) {
      runCommand(app, *cmd, rest(), global, args, false);
    } else if (app.default_action) {
      // Also runs when the first argument names no command; the action finds that word in Args.
      app.default_action(global);
    }
  } catch (const HelpTopicMissing&) {
    return 3;
  } catch (const Fatal&) {
    throw;  // ends the run as it stands, without the after-hook
  } catch (...) {
    // The after-hook runs for a failed run too. The action's error is the
    // result of the run, so a failure of the hook itself is dropped here.
    try {
      if (app.after) app.after(global);
    } catch (...) {  // NOLINT(bugprone-empty-catch): the action's error wins
    }
    // The inner handler has ended by now, so this rethrows the action's error and not the hook's.
    throw;
  }
  // Outside the try, so an error of the hook becomes the result of the run and doesn't start the
  // hook a second time.
  if (app.after) app.after(global);
  return 0;
}

}  // namespace pomly::cli
