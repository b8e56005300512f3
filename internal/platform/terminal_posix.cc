#include <unistd.h>

#include "internal/platform/terminal.h"

namespace pomly::platform {

// A POSIX terminal takes the program's bytes as they are.
void PrepareTerminal() {}

bool StandardInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

}  // namespace pomly::platform
