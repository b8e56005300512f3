#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <thread>

#include "internal/platform/signals.h"

namespace pomly::platform {

std::string_view SignalName(Signal s) {
  switch (s) {
    case Signal::kSettled:
      return "settled";
    case Signal::kInterrupt:
      return "interrupt";
    case Signal::kTerminate:
      return "terminated";
  }
  return "unknown";
}

void SignalQueue::Send(Signal s) {
  {
    std::lock_guard lock(mu_);
    if (slot_) return;  // one slot: a second signal before the first is taken is dropped
    slot_ = s;
  }
  cv_.notify_one();
}

Signal SignalQueue::Wait() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return slot_.has_value(); });
  const Signal s = *slot_;
  slot_.reset();
  return s;
}

std::shared_ptr<SignalQueue> SignalHub::Subscribe() {
  auto q = std::make_shared<SignalQueue>();
  std::lock_guard lock(mu_);
  subscribed_.push_back(q);
  return q;
}

void SignalHub::Unsubscribe(const std::shared_ptr<SignalQueue>& q) {
  std::lock_guard lock(mu_);
  std::erase(subscribed_, q);
}

bool SignalHub::Deliver(Signal s) {
  std::shared_ptr<SignalQueue> q;
  {
    std::lock_guard lock(mu_);
    if (!subscribed_.empty()) q = subscribed_.back();
  }
  if (!q) return false;
  q->Send(s);
  return true;
}

SignalHub& Signals() {
  // Never destroyed: the signal thread may use it while the process ends.
  static SignalHub* hub = new SignalHub;
  return *hub;
}

namespace {

sigset_t routedSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// Ends the process the way sig would have without routing: restore the
// default action and raise it with the signal unblocked in this thread.
[[noreturn]] void dieBy(int sig) {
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
