// A small command-line application framework: an application record with
// commands, typed flags, hooks, help output, a version flag and shell
// completion, and Run, which reads one command line and dispatches it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "internal/cli/flag.h"
#include "internal/platform/env.h"
#include "internal/ui/input.h"

namespace pomly::cli {

struct App;
class Context;

// An action, hook or printer. Actions report failure by throwing pomly::Error.
using Action = std::function<void(Context&)>;
// Builds the app-level help text (before column alignment) from the record.
using HelpLayout = std::function<std::string(const App&)>;

// The argument that, given last, asks for completion candidates.
inline constexpr std::string_view kCompletionFlag = "--generate-bash-completion";

struct Command {
  std::string name;
  std::vector<std::string> aliases;
  std::string usage;        // one line: the command list and the NAME line of its help
  std::string usage_text;   // replaces the generated USAGE line when not empty
  std::string args_usage;   // what follows "[command options]"; "[arguments...]" when empty
  std::vector<Flag> flags;  // without help: Run adds it, last
  Action action;
  // Whether completion offers the app's commands for the first positional
  // argument (the help command's topic) rather than the help sub-command.
  bool completes_commands = false;
  // Whether completion also offers file names for its positional arguments
  // (a command that reads files).
  bool completes_files = false;

  [[nodiscard]] std::vector<std::string> Names() const;
};

struct Author {
  std::string name;
  std::string email;
};

struct App {
  std::string name;
  std::string help_name;  // shown in help and usage lines; name when empty
  std::string usage;
  std::string description;
  std::string version;  // the version flag exists when not empty
  std::vector<Author> authors;
  bool shell_completion = false;
  std::vector<Command> commands;         // without help: Run adds it, last
  std::vector<Flag> flags;               // global flags, without help and version: Run adds them
  Action default_action;                 // runs when the first positional argument names no command
  Action before;                         // after the global flags are read, before any command
  Action after;                          // after the command or default action, also when it failed
  HelpLayout help_layout;                // app help; a standard layout when empty
  Action version_printer;                // the version flag; PrintVersionLine when empty
  std::ostream* writer = nullptr;        // standard output when null
  std::ostream* error_writer = nullptr;  // standard error when null
  platform::EnvLookup env;               // the process environment when empty
  ui::LineReader* input = nullptr;       // standard input when null

  // The name used in help and usage lines.
  [[nodiscard]] const std::string& HelpName() const { return help_name.empty() ? name : help_name; }
};

// What an action sees: flag values by name, positional arguments, the record.
class Context {
 public:
  // values holds one entry per flag of flags (see ParseFlags); parent is the
  // global level when this is a command's context. flags, app, command and
  // parent must outlive the context.
  Context(const App& app, const Command* command, const std::vector<Flag>& flags,
          std::vector<FlagValue> values, std::vector<std::string> args,
          const Context* parent = nullptr);

  [[nodiscard]] const App& app() const { return *app_; }
  // The command being run; null at the global level (default action, hooks).
  [[nodiscard]] const Command* command() const { return command_; }
  [[nodiscard]] const std::vector<std::string>& Args() const { return args_; }

  // Flag readers by name or alias: the value of a flag of that name defined at
  // this level (given or default); when this level defines none, the global
  // flag of that name; the type's zero value (empty, false, 0) when none is
  // defined or the flag has another type.
  [[nodiscard]] std::string Text(std::string_view name) const;
  [[nodiscard]] bool Switch(std::string_view name) const;
  [[nodiscard]] uint64_t Number(std::string_view name) const;
  // Whether the flag of that name (found as above) was given on the command line.
  [[nodiscard]] bool IsSet(std::string_view name) const;

  // An environment variable through the application's lookup.
  [[nodiscard]] std::optional<std::string> Getenv(std::string_view name) const;
  [[nodiscard]] std::ostream& out() const;
  [[nodiscard]] std::ostream& err() const;
  // The application's line reader: the one every prompt of the run reads from.
  [[nodiscard]] ui::LineReader& Input() const;

 private:
  // The value slot and definition of the flag called name, searched as the readers do.
  [[nodiscard]] std::pair<const Flag*, const FlagValue*> find(std::string_view name) const;

  const App* app_;
  const Command* command_;
  const std::vector<Flag>* flags_;
  std::vector<FlagValue> values_;
  std::vector<std::string> args_;
  const Context* parent_;
};

// Runs app on a full argument list (program name first):
//  - a last argument kCompletionFlag prints completion candidates for the word
//    before it (see completion.h: the values of the flag it belongs to; flags
//    when it begins with "-"; otherwise commands, "name:usage" when SHELL ends
//    in "zsh") and gives 0;
//  - the global help and version flags print and give 0;
//  - otherwise the before-hook, the command named by the first positional
//    argument (or the default action) and the after-hook run, in that order.
// A malformed command line prints "Incorrect Usage: <message>", a blank line
// and the relevant help to the writer, then throws pomly::Error(message,
// Code::kUsage). An action's error is rethrown after the after-hook. "help W"
// for a word naming no command prints "No help topic for 'W'" to the error
// writer and gives 3 without running the after-hook. NO_COLOR or
// POMLY_NO_COLOR in the environment turn colours off for the whole run; a
// command's given no-color switch turns them off before its action.
[[nodiscard]] int Run(App app, const std::vector<std::string>& args);

// Turns colours off when NO_COLOR or POMLY_NO_COLOR is present in the context's
// environment (the before-hook re-applies it after restyling lines).
void ApplyColorSwitch(const Context& ctx);

// Prints "<help name> version <version>" and a newline: the standard version printer.
void PrintVersionLine(Context& ctx);

// The help of one command (before alignment) and the standard app help layout.
[[nodiscard]] std::string CommandHelp(const App& app, const Command& command);
[[nodiscard]] std::string StandardAppHelp(const App& app);

// The app with the parts Run adds: the help command (last), the help flag on
// every command (last) and the global help and version flags. Help layouts see
// the record in this form.
[[nodiscard]] App WithBuiltins(App app);

}  // namespace pomly::cli
