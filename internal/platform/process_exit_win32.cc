#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "internal/platform/process_exit.h"
#include "internal/platform/terminal.h"

namespace pomly::platform {

void Exit(int status) {
  // A signal during a countdown ends the process here, with echo stopped.
  RestoreInputMode();
  std::cout.flush();
  std::cerr.flush();
  // Only the output streams, as on other systems: a thread may be blocked
  // reading standard input and hold its lock.
  std::fflush(stdout);
  std::fflush(stderr);
  // Ends the process without static destructors or atexit handlers, which
  // other threads' objects must not see run under them. TerminateProcess
  // ends every thread at once; ExitProcess (what _Exit calls) made about one
  // run in thirty under Wine end killed, or with Wine's own error on
  // standard error, when another thread was still running.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  std::_Exit(status);  // not reached
}

}  // namespace pomly::platform
