// One background task that runs a fixed piece of work on request, with room
// for a single pending request: asking again while a request is still waiting
// adds nothing, since the run it waits for will see the same state anyway.
// The log writer uses it for backup cleanup, off the path of writing records.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace pomly::log {

class BackgroundWorker {
 public:
  // work runs on the worker's own thread, one run at a time; it must not throw.
  explicit BackgroundWorker(std::function<void()> work);
  // Stops the thread after the run in progress, if any; a pending request is dropped.
  ~BackgroundWorker();
  BackgroundWorker(const BackgroundWorker&) = delete;
  BackgroundWorker& operator=(const BackgroundWorker&) = delete;

  // Asks for one run. Starts the thread on the first call. Returns false, and
  // does nothing, when a request is already waiting to be taken up.
  bool Request();

  // Blocks until no request is waiting and no run is in progress.
  void WaitIdle();

 private:
  void loop(std::stop_token stop);

  std::function<void()> work_;
  std::mutex mu_;
  std::condition_variable_any cv_;
  bool pending_ = false;
  bool running_ = false;
  // Declared last so that it stops and joins before the state above goes away.
  std::jthread thread_;
};

}  // namespace pomly::log
