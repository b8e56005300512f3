#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "internal/platform/process_exit.h"
#include "internal/platform/terminal.h"

namespace pomly::platform {

void Exit(int status) {
  // A signal during a countdown ends the process here, with echo stopped.
  RestoreInputMode();
  std::cout.flush();
  std::cerr.flush();
  // Only the output streams: fflush(nullptr) would also wait for the lock of
  // standard input, which a thread blocked reading a line (the prompt
  // between sessions) holds, and the process would never end.
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(status);
}

}  // namespace pomly::platform
