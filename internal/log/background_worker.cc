#include "internal/log/background_worker.h"

#include <utility>

namespace pomly::log {

BackgroundWorker::BackgroundWorker(std::function<void()> work) : work_(std::move(work)) {}

BackgroundWorker::~BackgroundWorker() {
  if (thread_.joinable()) {
    // Asked under the lock: the library's wait checks for a stop before it
    // starts waiting, and a stop asked in between would wake nobody (GCC 12's
    // condition_variable_any; seen under Wine's thread timing).
    {
      std::lock_guard lock(mu_);
      thread_.request_stop();
    }
    thread_.join();
  }
}

bool BackgroundWorker::Request() {
  std::lock_guard lock(mu_);
  if (pending_) return false;
  pending_ = true;
  if (!thread_.joinable()) {
    thread_ = std::jthread([this](std::stop_token stop) { loop(std::move(stop)); });
  }
  cv_.notify_all();
  return true;
}

void BackgroundWorker::WaitIdle() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [this] { return !pending_ && !running_; });
}

void BackgroundWorker::loop(std::stop_token stop) {
  std::unique_lock lock(mu_);
  while (true) {
    if (!cv_.wait(lock, stop, [this] { return pending_; })) break;
    pending_ = false;
    running_ = true;
    lock.unlock();
    work_();
    lock.lock();
    running_ = false;
    cv_.notify_all();
  }
  // Whoever waits for idleness must not wait for a run that will never come.
  pending_ = false;
  cv_.notify_all();
}

}  // namespace pomly::log
