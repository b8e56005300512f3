#include "internal/log/background_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace pomly::log {
namespace {

// The first run blocks until released, so the test decides what is pending.
TEST(BackgroundWorkerTest, HoldsOnePendingRequestAndDropsTheRest) {
  std::promise<void> started;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> runs{0};
  BackgroundWorker worker([&] {
    if (runs.fetch_add(1) == 0) {
      started.set_value();
      released.wait();
    }
  });

  EXPECT_TRUE(worker.Request());
  started.get_future().wait();  // the first run is in progress: nothing pending
  EXPECT_TRUE(worker.Request());
  EXPECT_FALSE(worker.Request());
  EXPECT_FALSE(worker.Request());
  release.set_value();
  worker.WaitIdle();
  EXPECT_EQ(runs.load(), 2);

  EXPECT_TRUE(worker.Request());  // idle again: a new request is taken
  worker.WaitIdle();
  EXPECT_EQ(runs.load(), 3);
}

TEST(BackgroundWorkerTest, IdleWithoutRequestsAndStopsCleanly) {
  std::atomic<int> runs{0};
  {
    BackgroundWorker worker([&] { runs.fetch_add(1); });
    worker.WaitIdle();  // never requested: returns at once
  }
  EXPECT_EQ(runs.load(), 0);
}

}  // namespace
}  // namespace pomly::log
