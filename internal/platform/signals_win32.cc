// Signal routing on Windows: console control events stand for the signals.
// Ctrl-C and Ctrl-Break are the interrupt; closing the console window,
// logging off and shutting down are the terminate signal. The system calls
// the handler on a thread of its own, which hands the event to the active
// watcher.
#include <windows.h>

#include <mutex>

#include "internal/platform/signals.h"
#include "internal/platform/terminal.h"

namespace pomly::platform {

namespace {

BOOL WINAPI onControlEvent(DWORD type) {
  Signal s = Signal::kInterrupt;
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      s = Signal::kInterrupt;
      break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      s = Signal::kTerminate;
      break;
    default:
      return FALSE;
  }
  // With no watcher, the next handler (the system's default) ends the process.
  if (!Signals().Deliver(s)) {
    RestoreInputMode();
    return FALSE;
  }
  if (s == Signal::kTerminate) {
    // The system ends the process as soon as this handler returns from a
    // close, logoff or shutdown event; waiting here gives the watcher its
    // time to store the session and end the process itself.
    Sleep(INFINITE);
  }
  return TRUE;
}

}  // namespace

void InstallSignalRouting() {
  static std::once_flag once;
  std::call_once(once, [] { SetConsoleCtrlHandler(onControlEvent, TRUE); });
}

}  // namespace pomly::platform
