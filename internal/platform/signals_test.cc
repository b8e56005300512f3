#include "internal/platform/signals.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <unistd.h>
#endif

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
