// The session command: a program of the user's choice, run after every
// session once the end has been announced, e.g. to log the session elsewhere
// or to change the status of a chat client.
#pragma once

#include <string_view>

#include "internal/log/context.h"
#include "internal/platform/process/process.h"

namespace pomly::timer {

// Splits command into words by POSIX shell quoting (no expansions) and runs
// the first word as a program with the others as its arguments, through
// runner, with its standard streams on the null device, and waits for it. An
// empty command, or one of blanks only, does nothing. Writes the info record
// "executing session command" (name, args) with ctx before the start.
// Throws pomly::Error:
//   - "unable to parse session_cmd option: <split error>", with the split
//     error kept as its cause, when a quote or an escape is left open;
//   - the runner's error unchanged ("exit status 3", a program that cannot be
//     started, ...).
// Runs on the caller's thread.
// env is added to the program's environment (session_env.h). option names
// the setting in the parse error and the log record: "session_cmd" (the
// record "executing session command") or "session_start_cmd" ("executing
// session start command").
void RunSessionCmd(process::Runner& runner, const log::Context& ctx, std::string_view command,
                   const process::ExtraEnv& env = {}, std::string_view option = "session_cmd");

}  // namespace pomly::timer
