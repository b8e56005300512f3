// Interrupt and terminate signals, delivered to the one part of the program
// that is watching for them. Early in main, before any other thread starts,
// InstallSignalRouting blocks SIGINT, SIGTERM and SIGHUP (every later thread
// inherits the mask) and starts one thread that takes them with sigwait and
// hands each to the active watcher: the queue subscribed last of those still
// subscribed. A hang-up (the terminal was closed) counts as terminate.
// With none subscribed a signal ends the process as it would have without
// routing. Children started through
// internal/platform/process get an empty mask, so Ctrl-C reaches them.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace pomly::platform {

// What a watcher can receive: the two real signals, or kSettled, a
// pseudo-signal the program sends itself to tell a watcher that the stretch it
// guards is over.
enum class Signal { kSettled, kInterrupt, kTerminate };

// "settled", "interrupt" or "terminated".
[[nodiscard]] std::string_view SignalName(Signal s);

// A queue with room for one signal. Send never blocks: a signal sent while
// one is waiting in the queue is dropped. Safe to use from any thread.
class SignalQueue {
 public:
  void Send(Signal s);
  // Blocks until a signal is in the queue and takes it.
  [[nodiscard]] Signal Wait();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<Signal> slot_;
};

// Routes real signals to the one active watcher. The process has one
// (Signals()), fed by the signal thread; tests make their own and call
// Deliver themselves. Safe to use from any thread.
class SignalHub {
 public:
  // Makes a new queue the active watcher. An earlier one stays subscribed
  // and becomes active again when every later one has unsubscribed, so a
  // watcher can hand over to the next without a moment unwatched.
  [[nodiscard]] std::shared_ptr<SignalQueue> Subscribe();
  // Ends q's subscription (nothing happens when it has none).
  void Unsubscribe(const std::shared_ptr<SignalQueue>& q);
  // Hands s to the active watcher. False when there is none.
  bool Deliver(Signal s);

 private:
  std::mutex mu_;
  std::vector<std::shared_ptr<SignalQueue>> subscribed_;  // the last one is active
};

// The process's hub; lives until the process ends.
[[nodiscard]] SignalHub& Signals();

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread (and so in every thread it
// starts later) and starts the signal thread that feeds Signals(). Call once,
// first thing in main. A signal that finds no watcher ends the process by its
// default action.
void InstallSignalRouting();

}  // namespace pomly::platform
