// The part of signal routing that is the same on every system: the watcher
// queues and the hub that hands signals to the active one.
#include "internal/platform/signals.h"

#include <algorithm>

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

}  // namespace pomly::platform
