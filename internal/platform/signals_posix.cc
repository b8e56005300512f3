// Signal routing on POSIX systems: SIGINT, SIGTERM and SIGHUP are blocked in
// every thread and taken by one thread with sigwait.
#include <pthread.h>
#include <signal.h>

#include <thread>

#include "internal/platform/signals.h"
#include "internal/platform/terminal.h"

namespace pomly::platform {

namespace {

sigset_t routedSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  // Closing the terminal: the running session is stored as for terminate.
  sigaddset(&set, SIGHUP);
  return set;
}

// Ends the process the way sig would have without routing: restore the
// default action and raise it with the signal unblocked in this thread.
[[noreturn]] void dieBy(int sig) {
  RestoreInputMode();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  raise(sig);
  // raise returns only if the default action was not to end the process.
  _exit(128 + sig);
}

void signalLoop(sigset_t set) {
  for (;;) {
    int sig = 0;
    if (sigwait(&set, &sig) != 0) continue;
    const Signal s = sig == SIGINT ? Signal::kInterrupt : Signal::kTerminate;
    if (!Signals().Deliver(s)) dieBy(sig);
  }
}

}  // namespace

void InstallSignalRouting() {
  static std::once_flag once;
  std::call_once(once, [] {
    const sigset_t set = routedSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // Detached: it lives as long as the process and is ended with it.
    std::thread(signalLoop, set).detach();
  });
}

}  // namespace pomly::platform
