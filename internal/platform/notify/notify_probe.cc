// A test helper: shows one notification through the desktop notifier and
// reports the outcome, so that tests can run it against a private bus.
// Usage: pomly_notify_probe TITLE MESSAGE ICON [TIMEOUT_MS]
// Exits 0 when shown; otherwise prints the error text and exits 1.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "internal/errors/error.h"
#include "internal/platform/notify/notify.h"

// GLib and GIO synchronise their own worker threads with primitives that a
// thread-sanitizer build of this program cannot see into; what it reports
// inside them is not ours to fix.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libglib-2.0.so\n"
         "race:libgio-2.0.so\n"
         "race:libgobject-2.0.so\n";
}

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: %s TITLE MESSAGE ICON [TIMEOUT_MS]\n", argv[0]);
    return 2;
  }
  auto timeout = pomly::notify::kDefaultTimeout;
  if (argc == 5) timeout = std::chrono::milliseconds(std::stol(argv[4]));
  try {
    pomly::notify::NewDesktopNotifier(timeout)->Show(argv[1], argv[2], argv[3]);
  } catch (const pomly::Error& err) {
    std::printf("%s\n", err.what());
    std::fflush(stdout);
    // Leave at once: a helper thread may still be waiting on the bus.
    std::_Exit(1);
  }
  return 0;
}
