#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "internal/platform/process_exit.h"

namespace pomly::platform {

void Exit(int status) {
  std::cout.flush();
  std::cerr.flush();
  // Only the output streams, as on other systems: a thread may be blocked
  // reading standard input and hold its lock.
  std::fflush(stdout);
  std::fflush(stderr);
  // Ends the process without static destructors or atexit handlers, which
  // other threads' objects must not see run under them.
  std::_Exit(status);
}

}  // namespace pomly::platform
