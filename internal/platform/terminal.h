// The terminal as the program uses it: standard output and error as UTF-8
// text with colour and cursor sequences, byte for byte the same on every
// system, and the input side's mode while a countdown runs, when typed keys
// must neither show on the clock's line nor answer a later prompt.
#pragma once

#include <optional>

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

// Stops the terminal on standard input from echoing what is typed (line
// editing and Ctrl-C stay as they are); the mode it had is remembered.
// Nothing happens when standard input is not a terminal, or when the process
// runs in the background, where changing the terminal would stop it. Best
// effort: a terminal that refuses the change keeps echoing. Safe from any
// thread.
void StopInputEcho();

// Gives the terminal on standard input back the mode StopInputEcho found;
// nothing when echo was not stopped. Exit calls it, and so does a signal
// that ends the process without a watcher, so that no way out leaves the
// user's shell without echo. Safe from any thread.
void RestoreInputMode();

// Drops what was typed at the terminal on standard input and not read yet,
// so that keys pressed while nothing was asked don't answer the next prompt.
// Nothing happens when standard input is not a terminal: a pipe or a file is
// read as it is.
void DiscardTypedInput();

// The width in columns of the terminal that standard output shows on (a
// console's window on Windows); nullopt when standard output is no terminal
// or its size is unknown.
[[nodiscard]] std::optional<int> TerminalColumns();

}  // namespace pomly::platform
