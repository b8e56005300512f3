#include "internal/platform/signals.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace pomly::platform {
namespace {

TEST(SignalQueueTest, HoldsOneSignalAndDropsWhatComesWhileItIsFull) {
  SignalQueue q;
  q.Send(Signal::kInterrupt);
  q.Send(Signal::kSettled);  // dropped: the slot is taken
  EXPECT_EQ(q.Wait(), Signal::kInterrupt);
  q.Send(Signal::kSettled);
  EXPECT_EQ(q.Wait(), Signal::kSettled);
}

TEST(SignalHubTest, TheLastSubscriberStillSubscribedGetsEachSignal) {
  SignalHub hub;
  EXPECT_FALSE(hub.Deliver(Signal::kInterrupt));
  auto first = hub.Subscribe();
  auto second = hub.Subscribe();
  EXPECT_TRUE(hub.Deliver(Signal::kTerminate));
  EXPECT_EQ(second->Wait(), Signal::kTerminate);
  // The handover: the later watcher leaves, the earlier one is active again.
  hub.Unsubscribe(second);
  EXPECT_TRUE(hub.Deliver(Signal::kInterrupt));
  EXPECT_EQ(first->Wait(), Signal::kInterrupt);
  hub.Unsubscribe(first);
  hub.Unsubscribe(first);  // twice is harmless
  EXPECT_FALSE(hub.Deliver(Signal::kInterrupt));
}

// A watcher settles while a signal comes in, at every moment of the handover
// to the watcher before it (the run loop's between-sessions watcher and its
// prompt watcher do exactly this): the signal reaches one of them, never
// neither. The delay before the signal is swept across the time a settle
// takes, from before it starts until after it has ended.
TEST(SignalWatcherTest, NoSignalIsLostWhileAWatcherHandsOver) {
  using Clock = std::chrono::steady_clock;
  SignalHub hub;
  std::atomic<int> older_got{0};
  std::optional<SignalWatcher> older;
  older.emplace(hub, [&](Signal) { ++older_got; });
  const auto spinFor = [](Clock::duration d) {
    const auto until = Clock::now() + d;
    while (Clock::now() < until) {
    }
  };
  // How long settling a watcher takes here (waking its thread and joining it).
  Clock::duration settle_time{};
  for (int i = 0; i < 20; ++i) {
    SignalWatcher w(hub, [](Signal) {});
    const auto t0 = Clock::now();
    w.Settle();
    settle_time += (Clock::now() - t0) / 20;
  }
  const Clock::duration window =
      std::max<Clock::duration>(settle_time, std::chrono::microseconds(20));
  // The signal comes from before the settle starts (the watcher being
  // settled takes it) to well after it has ended (the older one does).
  constexpr int kSteps = 400;
  int lost = 0;
  int newer_total = 0;
  for (int step = 0; step < kSteps; ++step) {
    const int older_before = older_got.load();
    std::atomic<int> newer_got{0};
    std::atomic<bool> ready{false};
    std::atomic<bool> go{false};
    SignalWatcher newer(hub, [&](Signal) { ++newer_got; });
    std::thread sender([&] {
      ready = true;
      while (!go.load()) {
      }
      spinFor(window * 4 * step / kSteps);
      EXPECT_TRUE(hub.Deliver(Signal::kInterrupt));
    });
    while (!ready.load()) {
    }
    go = true;
    spinFor(window);
    newer.Settle();
    sender.join();
    // A signal the older watcher took is handled on its thread: give it time.
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    while (newer_got + older_got - older_before == 0 && Clock::now() < deadline) {
      std::this_thread::yield();
    }
    if (newer_got + older_got - older_before != 1) ++lost;
    newer_total += newer_got;
    // The older watcher takes one signal only: start a fresh one when it has.
    if (older_got != older_before) {
      older.reset();
      older.emplace(hub, [&](Signal) { ++older_got; });
    }
  }
  EXPECT_EQ(lost, 0);
  // Both sides of the handover were reached.
  EXPECT_GT(newer_total, 0);
  EXPECT_LT(newer_total, kSteps);
}

TEST(SignalNameTest, Names) {
  EXPECT_EQ(SignalName(Signal::kSettled), "settled");
  EXPECT_EQ(SignalName(Signal::kInterrupt), "interrupt");
  EXPECT_EQ(SignalName(Signal::kTerminate), "terminated");
}

// The real routing, in a child process of its own (the signal mask and the
// signal thread are process-wide).
// Windows has no way to send a console control event to this process alone
// (GenerateConsoleCtrlEvent reaches every process of the console, the test
// runner too); the Windows smoke suite (tests/windows) ends a timer with
// Ctrl-C instead.
#ifndef _WIN32
class SignalRoutingDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(SignalRoutingDeathTest, ProcessSignalsReachTheActiveWatcherOnly) {
  EXPECT_EXIT(
      {
        InstallSignalRouting();
        auto q = Signals().Subscribe();
        // Sent to the process, not to a thread: whichever thread the kernel
        // picks has it blocked, so only the signal thread takes it.
        kill(getpid(), SIGTERM);
        const Signal first = q->Wait();
        kill(getpid(), SIGINT);
        const Signal second = q->Wait();
        _exit(first == Signal::kTerminate && second == Signal::kInterrupt ? 7 : 1);
      },
      ::testing::ExitedWithCode(7), "");
}

TEST_F(SignalRoutingDeathTest, WithNoWatcherASignalEndsTheProcessAsUsual) {
  EXPECT_EXIT(
      {
        InstallSignalRouting();
        kill(getpid(), SIGINT);
        std::this_thread::sleep_for(std::chrono::seconds(10));
        _exit(0);
      },
      ::testing::KilledBySignal(SIGINT), "");
}
#endif

}  // namespace
}  // namespace pomly::platform
