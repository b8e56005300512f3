// The application record of pomly: its commands, flags, help text, hooks and
// version output, and Run, which the entry point calls with the process
// arguments.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "internal/cli/app.h"
#include "internal/platform/env.h"
#include "internal/ui/input.h"
#include "pomly_version.h"

namespace pomly::app {

// The version every version output shows and the release check compares.
inline constexpr std::string_view kVersion = kAppVersion;

// Builds the application record: commands and flags in their order, the help
// layout of helpText, the hooks and the version printer.
[[nodiscard]] cli::App Get();

// The app help layout (before column alignment): DESCRIPTION, USAGE, AUTHOR,
// VERSION, COMMANDS, OPTIONS, ENVIRONMENTAL VARIABLES, DOCUMENTATION and
// WEBSITE, headings in yellow and names in green unless colours are off.
[[nodiscard]] std::string helpText(const cli::App& app);

// The address of a version's release page.
[[nodiscard]] std::string ReleasePage(std::string_view version);

// Runs the application on the full argument list (program name first).
// Returns the exit status for runs that end without an error (0, or 3 for
// "help <unknown topic>"); throws pomly::Error for a failed run (an action's
// error or a malformed command line, whose "Incorrect Usage: ..." text and
// help are already printed by then). The caller logs, prints the error line
// with ui (whatever style is in force) and exits 1.
[[nodiscard]] int Run(const std::vector<std::string>& args);

// The same with the environment, standard output and standard error given,
// and the line reader every prompt reads from (standard input when null); the
// terminal output of ui goes to out while the run lasts. For tests.
[[nodiscard]] int Run(const std::vector<std::string>& args, const platform::EnvLookup& env,
                      std::ostream& out, std::ostream& err, ui::LineReader* input = nullptr);

}  // namespace pomly::app
