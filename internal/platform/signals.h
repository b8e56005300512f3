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
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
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
  // Ends q's subscription (nothing happens when it has none). A signal
  // delivered before it returns is in q's slot; one delivered after goes to
  // the watcher that is active then.
  void Unsubscribe(const std::shared_ptr<SignalQueue>& q);
  // Hands s to the active watcher. False when there is none.
  bool Deliver(Signal s);

 private:
  std::mutex mu_;
  std::vector<std::shared_ptr<SignalQueue>> subscribed_;  // the last one is active
};

// One watcher: a queue subscribed to a hub and a thread waiting on it. A real
// signal calls on_signal on that thread. Settle (or destruction) ends the
// subscription, then sends kSettled and joins the thread: a signal that
// reached the queue before stays in its slot and is handled (kSettled is
// then dropped), and one that comes later goes to the watcher active then,
// so no signal is lost while one watcher hands over to another.
class SignalWatcher {
 public:
  SignalWatcher(SignalHub& hub, std::function<void(Signal)> on_signal);
  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;
  ~SignalWatcher();

  // Returns once the watcher's thread has ended, after handling a signal
  // that came before (on_signal has returned, or ended the process).
  void Settle();

 private:
  SignalHub& hub_;
  std::shared_ptr<SignalQueue> queue_;
  std::thread thread_;
};

// The process's hub; lives until the process ends.
[[nodiscard]] SignalHub& Signals();

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread (and so in every thread it
// starts later) and starts the signal thread that feeds Signals(). Call once,
// first thing in main. A signal that finds no watcher ends the process by its
// default action.
void InstallSignalRouting();

}  // namespace pomly::platform
