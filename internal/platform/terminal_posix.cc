#include "internal/platform/terminal.h"

namespace pomly::platform {

// A POSIX terminal takes the program's bytes as they are.
void PrepareTerminal() {}

}  // namespace pomly::platform
