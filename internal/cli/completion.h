// Shell completion candidates for the word being typed. The shell scripts run
// the program with the words typed so far, the one under the cursor last, and
// the completion marker; they offer what it prints, one candidate per line.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "internal/cli/app.h"

namespace pomly::cli {

// The line that, last among the candidates for a flag's value, asks the shell
// to offer file names as well. No candidate can begin with ":".
inline constexpr std::string_view kCompleteFiles = ":files";

// Prints the candidates of one level, one per line. When the last of args (the
// word before the completion marker) begins with "-": every name of flags that
// begins with the typed part (without its dashes), is not equal to it and is
// not given in args, written with "--" ("-" for one-character names, which are
// skipped after a typed "--"). Otherwise every name of commands; when the SHELL
// of ctx ends in "zsh", as "name:usage".
void PrintCompletion(std::ostream& out, const Context& ctx, const std::vector<Command>& commands,
                     const std::vector<Flag>& flags, const std::vector<std::string>& args);

// The flag whose value the last of args is: the flag of flags that, written
// without "=value", ends the words before the last as the parser reads them
// (so a flag after "--" or after a positional argument is none). Null when
// the last word is no flag's value.
[[nodiscard]] const Flag* FlagOfValue(const std::vector<Flag>& flags,
                                      const std::vector<std::string>& args);

// Prints the candidates for a value of flag: its value names, one per line,
// then kCompleteFiles when it takes file names. Nothing at all for a flag
// whose value has no candidates (a date, a number).
void PrintValueCompletion(std::ostream& out, const Flag& flag);

}  // namespace pomly::cli
