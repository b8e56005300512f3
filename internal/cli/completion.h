// Shell completion candidates for the word being typed.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "internal/cli/app.h"

namespace pomly::cli {

// Prints the candidates of one level, one per line. When the last of args (the
// word before the completion marker) begins with "-": every name of flags that
// begins with the typed part (without its dashes), is not equal to it and is
// not given in args, written with "--" ("-" for one-character names, which are
// skipped after a typed "--"). Otherwise every name of commands; when the SHELL
// of ctx ends in "zsh", as "name:usage".
void PrintCompletion(std::ostream& out, const Context& ctx, const std::vector<Command>& commands,
                     const std::vector<Flag>& flags, const std::vector<std::string>& args);

}  // namespace pomly::cli
