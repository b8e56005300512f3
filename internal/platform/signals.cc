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
  // Sent under the lock (Send never blocks): a watcher that unsubscribes
  // meanwhile either has the signal in its slot already, or never gets it
  // and the next one does.
  std::lock_guard lock(mu_);
  if (subscribed_.empty()) return false;
  subscribed_.back()->Send(s);
  return true;
}

SignalWatcher::SignalWatcher(SignalHub& hub, std::function<void(Signal)> on_signal)
    : hub_(hub), queue_(hub.Subscribe()) {
  thread_ = std::thread([q = queue_, fn = std::move(on_signal)] {
    const Signal s = q->Wait();
    if (s != Signal::kSettled) fn(s);
  });
}

SignalWatcher::~SignalWatcher() { Settle(); }

void SignalWatcher::Settle() {
  if (!thread_.joinable()) return;
  // Unsubscribed first: from here on signals go to the watcher before this
  // one, and one already in the slot keeps it, so kSettled can't take its place.
  hub_.Unsubscribe(queue_);
  queue_->Send(Signal::kSettled);
  thread_.join();
}

SignalHub& Signals() {
  // Never destroyed: the signal thread may use it while the process ends.
  static SignalHub* hub = new SignalHub;
  return *hub;
}

}  // namespace pomly::platform
