#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <mutex>

#include "internal/platform/terminal.h"

namespace pomly::platform {

namespace {

// The mode standard input's terminal had before StopInputEcho, while echo is
// stopped. Guarded by mu: Exit may restore it from a watcher thread while
// the run loop changes it.
struct SavedMode {
  std::mutex mu;
  bool saved = false;
  termios mode{};
};

SavedMode& savedMode() {
  // Never destroyed: Exit may run while static destructors would.
  static auto* s = new SavedMode;
  return *s;
}

// Whether this process may change standard input's terminal: only the
// foreground job may. A timer run in the background (its sessions starting on
// their own) would be stopped by SIGTTOU at the first change, and at its end
// would never finish; the shell keeps its own mode meanwhile.
bool foreground() { return ::tcgetpgrp(STDIN_FILENO) == ::getpgrp(); }

}  // namespace

// A POSIX terminal takes the program's bytes as they are.
void PrepareTerminal() {}

bool StandardInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

void StopInputEcho() {
  SavedMode& s = savedMode();
  std::lock_guard lock(s.mu);
  termios mode{};
  if (::tcgetattr(STDIN_FILENO, &mode) != 0) return;  // not a terminal
  if (!foreground()) return;
  if (!s.saved) {
    s.mode = mode;
    s.saved = true;
  }
  // ECHONL too: it would echo Enter alone and break the clock's line.
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  (void)::tcsetattr(STDIN_FILENO, TCSANOW, &mode);
}

void RestoreInputMode() {
  SavedMode& s = savedMode();
  std::lock_guard lock(s.mu);
  if (!s.saved) return;
  if (foreground()) (void)::tcsetattr(STDIN_FILENO, TCSANOW, &s.mode);
  s.saved = false;
}

void DiscardTypedInput() {
  if (::isatty(STDIN_FILENO) == 1 && foreground()) (void)::tcflush(STDIN_FILENO, TCIFLUSH);
}

std::optional<int> TerminalColumns() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
  return size.ws_col;
}

}  // namespace pomly::platform
