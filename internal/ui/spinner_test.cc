/*
 * Checks byte by byte what a spinner sends to the output: the text of one line, and what success,
 * other printing, stopping, destruction and plain mode do with the frame already drawn. The
 * fixture routes the output into a string stream, and the tests that read it while a spinner lives
 * use an interval of an hour, so no second frame interferes. The clock test needs many frames, so
 * it swaps in a locked stream buffer and reads the whole record once the spinner is gone.
 */
#include "internal/ui/spinner.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "internal/testing/fake_clock.h"
#include "internal/ui/color.h"
#include "internal/ui/output.h"
#include "internal/ui/print.h"

namespace pomly::ui {
namespace {

using namespace std::chrono_literals;

// A sink that the spinner's thread may write while the test waits for a text.
class WatchedSink : public std::streambuf {
 public:
  // Waits up to a minute (the time only matters when the test fails).
  bool WaitFor(const std::string& part) {
    std::unique_lock lock(mu_);
    // The condition is tested under the lock before the first wait, so a text that arrived before
    // the call is found too; false means that the minute ran out.
    return cv_.wait_for(lock, std::chrono::minutes(1),
                        [&] { return text_.find(part) != std::string::npos; });
  }
  std::string Text() {
    std::lock_guard lock(mu_);
    return text_;
  }

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    {
      std::lock_guard lock(mu_);
      text_.append(s, static_cast<size_t>(n));
    }
    // Notified after the inner block has released the mutex, so that a woken waiter can take it at
    // once.
    cv_.notify_all();
    return n;
  }
  // No put area is ever set, so single characters arrive here; passing them to xsputn gives them
  // the same lock and wake-up.
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) {
      const char ch = traits_type::to_char_type(c);
      xsputn(&ch, 1);
    }
    return c;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::string text_;
};

// An interval no test outlives: only the frame drawn at the start shows.
constexpr Spinner::Options kFirstFrameOnly{nullptr, std::chrono::hours(1)};

class SpinnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetForTesting();
    SetOutput(&out_);
  }
  void TearDown() override { ResetForTesting(); }

  std::ostringstream out_;
};

TEST_F(SpinnerTest, LineHasFrameTextAndElapsedTimeInTheirColours) {
  EXPECT_EQ(SpinnerLine(0, "Checking for updates...", 0s),
            "\r\x1b[96m▀ \x1b[0m \x1b[97mChecking for updates...\x1b[0m\x1b[90m (0s)\x1b[0m");
  // Four frames repeat, so step 5 shows the frame of step 1 again, and step 7 that of step 3.
  struct Case {
    size_t step;
    timeutil::Duration elapsed;
    const char* frame;
    const char* shown;
  } cases[] = {
      {1, 499ms, " ▀", "0s"}, {2, 500ms, " ▄", "1s"},   // halves round up
      {3, 7s, "▄ ", "7s"},    {4, 7400ms, "▀ ", "7s"},  // the frames start over
      {5, 65s, " ▀", "1m5s"}, {6, 60s, " ▄", "1m0s"},  {7, 3661s, "▄ ", "1h1m1s"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        SpinnerLine(c.step, "t", c.elapsed),
        fmt::format("\r\x1b[96m{}\x1b[0m \x1b[97mt\x1b[0m\x1b[90m ({})\x1b[0m", c.frame, c.shown))
        << c.step;
  }
}

TEST_F(SpinnerTest, SuccessReplacesTheSpinnerLine) {
  {
    Spinner spinner("Checking", kFirstFrameOnly);
    // Checked without waiting: the first frame must be out when the constructor returns.
    EXPECT_EQ(out_.str(), SpinnerLine(0, "Checking", 0s));
    spinner.Success("done");
  }
  // Compared after the scope has ended, so this also proves that the destructor writes nothing
  // more after Success.
  EXPECT_EQ(out_.str(), SpinnerLine(0, "Checking", 0s) + std::string(kEraseLine) +
                            Sprint(Level::kSuccess, "done") + "\n");
}

TEST_F(SpinnerTest, AnyLinePrintedMeanwhileErasesTheFrameFirst) {
  const std::string frame = SpinnerLine(0, "Checking", 0s);
  {
    Spinner spinner("Checking", kFirstFrameOnly);
    // The spinner isn't told of this line; printing itself has to erase the frame.
    PrintError("failed");
    // Nothing left to erase: the next line follows directly.
    PrintInfo("next");
  }
  EXPECT_EQ(out_.str(), frame + std::string(kEraseLine) + Sprint(Level::kError, "failed") + "\n" +
                            Sprint(Level::kInfo, "next") + "\n");
}

TEST_F(SpinnerTest, AStoppedSpinnerLeavesItsFrameToTheNextLine) {
  const std::string frame = SpinnerLine(0, "Checking", 0s);
  {
    Spinner spinner("Checking", kFirstFrameOnly);
    spinner.Stop();
    // Stop alone writes nothing, not even the erase sequence; that comes with the Write below.
    EXPECT_EQ(out_.str(), frame);
    Write("outcome\n");
  }
  EXPECT_EQ(out_.str(), frame + std::string(kEraseLine) + "outcome\n");

  // Dropped without anything printed after it: its line is erased.
  out_.str("");
  { Spinner spinner("Checking", kFirstFrameOnly); }
  EXPECT_EQ(out_.str(), frame + std::string(kEraseLine));
}

TEST_F(SpinnerTest, FramesTurnWithTheTimeFromItsClock) {
  WatchedSink sink;
  std::ostream stream(&sink);
  SetOutput(&stream);
  testing::FakeClock clock;
  {
    Spinner spinner("t", {&clock, 1ms});
    clock.Advance(65s);
    ASSERT_TRUE(sink.WaitFor("(1m5s)")) << sink.Text();
  }
  // Every drawing is frame 0, 1, 2, ... in turn, showing 0s until the clock
  // moved and 1m5s after; the line is erased at the end.
  std::string text = sink.Text();
  // The closing erase is no drawing, so it is cut off before the text is split.
  ASSERT_TRUE(text.ends_with(kEraseLine)) << text;
  text.resize(text.size() - kEraseLine.size());
  std::vector<std::string> drawings;
  for (size_t at = 0; at < text.size();) {
    // Each drawing starts with a carriage return, hence the search from at + 1. For the last one
    // next is npos, and substr clips the huge count to the end of the text.
    const size_t next = text.find('\r', at + 1);
    drawings.push_back(text.substr(at, next - at));
    at = next == std::string::npos ? text.size() : next;
  }
  ASSERT_GE(drawings.size(), 2u);
  bool moved = false;
  for (size_t i = 0; i < drawings.size(); ++i) {
    // How many frames come before the clock moves is unknown, so the first drawing with 65s sets
    // moved, and from then on 0s counts as an error. The index doubles as the step, so a skipped
    // or repeated frame fails as well.
    if (drawings[i] == SpinnerLine(i, "t", 65s)) moved = true;
    const std::string want = SpinnerLine(i, "t", moved ? 65s : 0s);
    EXPECT_EQ(drawings[i], want) << "drawing " << i;
  }
  EXPECT_TRUE(moved);
}

TEST_F(SpinnerTest, PlainModePrintsTheTextOnceAndTheBareMessage) {
  SetPlain(true);
  {
    Spinner spinner("Checking for updates...");
    spinner.Success("Congratulations");
  }
  EXPECT_EQ(out_.str(), "Checking for updates...\nCongratulations\n");
}

}  // namespace
}  // namespace pomly::ui
