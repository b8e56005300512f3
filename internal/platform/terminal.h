// Standard output and error as the program writes them: UTF-8 text with
// colour and cursor sequences, byte for byte the same on every system.
#pragma once

namespace pomly::platform {

// Prepares the standard streams for that text; call once, first thing in
// main. On Windows, output to a console is turned into UTF-16 and written with
// virtual-terminal processing on, so UTF-8 and colour sequences show right;
// output to a pipe or file is written as it is, with no "\r\n" for "\n".
// Console input is read as UTF-8. Elsewhere nothing needs doing.
void PrepareTerminal();

// True when standard input is a terminal (a console on Windows), where the
// end of input is a key the user pressed rather than the end of a file.
[[nodiscard]] bool StandardInputIsTerminal();

}  // namespace pomly::platform
