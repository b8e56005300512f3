// Fakes for the run-loop tests: a store that records what it is asked, a
// ticker that moves a fake clock one second per beat, scripted prompt input,
// a silent sound output, and a harness that builds a Timer over them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "internal/errors/error.h"
#include "internal/log/log.h"
#include "internal/models/timer_config.h"
#include "internal/platform/audio/output.h"
#include "internal/platform/signals.h"
#include "internal/testing/fake_clock.h"
#include "internal/testing/test_util.h"
#include "internal/ui/color.h"
#include "internal/ui/output.h"
#include "store/db.h"
#include "timer/announce_test_util.h"
#include "timer/timer.h"

namespace pomly::timer::testing {

using namespace std::chrono_literals;

// Thrown by the fakes to end a Run that would otherwise go on for ever.
struct StopRun {};

// A store that keeps what it is given in memory and logs every call.
class FakeDB final : public store::DB {
 public:
  void Close() override {
    std::lock_guard lock(mu_);
    calls.push_back("close");
    if (!close_error.empty()) throw Error(close_error, Code::kIo);
    open_ = false;
  }
  void Open() override {
    std::lock_guard lock(mu_);
    calls.push_back("open");
    if (!open_error.empty()) throw Error(open_error, Code::kTimeout);
    open_ = true;
  }
  void CheckWritable() override {
    std::lock_guard lock(mu_);
    ++checks;
    if (!check_error.empty()) throw Error(check_error, Code::kCorrupt);
  }
  void DeleteAllTimers() override {}
  void DeleteSessions(std::span<const timeutil::Instant>) override {}
  void DeleteTimer(const timeutil::Instant&) override {}
  models::Session GetSession(const timeutil::Instant&) override { return {}; }
  // The earlier sessions, then what was stored (a later write of a key
  // replacing an earlier one); the range is not applied.
  std::vector<models::Session> GetSessions(const timeutil::Instant&, const timeutil::Instant&,
                                           std::span<const std::string>) override {
    std::lock_guard lock(mu_);
    if (!read_error.empty()) throw Error(read_error, Code::kCorrupt);
    std::vector<models::Session> out = earlier;
    for (const models::Session& s : stored_sessions) {
      auto same = std::find_if(out.begin(), out.end(), [&](const models::Session& o) {
        return o.start_time.Equal(s.start_time);
      });
      if (same == out.end()) {
        out.push_back(s);
      } else {
        *same = s;
      }
    }
    return out;
  }
  std::vector<models::Timer> RetrievePausedTimers() override { return {}; }
  void UpdateSessions(std::span<const store::SessionUpdate> sessions) override {
    if (on_update) {
      for (const auto& [key, s] : sessions) on_update(s);
    }
    std::lock_guard lock(mu_);
    if (!open_) throw Error("database not open", Code::kNotOpen);
    if (!sessions_error_.empty()) throw Error(sessions_error_, Code::kIo);
    for (const auto& [key, s] : sessions) {
      calls.push_back("session");
      stored_sessions.push_back(s);
    }
  }
  void UpdateTimer(const models::Timer& t) override {
    std::lock_guard lock(mu_);
    if (!open_) throw Error("database not open", Code::kNotOpen);
    if (!timer_error_.empty()) throw Error(timer_error_, Code::kIo);
    calls.push_back("timer");
    stored_timers.push_back(t);
  }

  [[nodiscard]] bool is_open() const {
    std::lock_guard lock(mu_);
    return open_;
  }
  // From now on UpdateSessions (UpdateTimer) throws text; the run's other
  // threads may be storing meanwhile.
  void set_sessions_error(std::string text) {
    std::lock_guard lock(mu_);
    sessions_error_ = std::move(text);
  }
  void set_timer_error(std::string text) {
    std::lock_guard lock(mu_);
    timer_error_ = std::move(text);
  }

  // Read after the run has ended (no lock needed then).
  std::vector<std::string> calls;
  std::vector<models::Session> stored_sessions;
  std::vector<models::Timer> stored_timers;
  std::string close_error;  // thrown by Close when not empty; set before the run
  std::string open_error;   // thrown by Open when not empty; set before the run
  std::string check_error;  // thrown by CheckWritable when not empty; set before the run
  int checks = 0;           // CheckWritable calls
  std::vector<models::Session> earlier;  // sessions stored before the run; set before it
  std::string read_error;                // thrown by GetSessions when not empty; set before the run
  // Called with each session before it is stored, on the caller's thread.
  std::function<void(const models::Session&)> on_update;

 private:
  mutable std::mutex mu_;
  bool open_ = true;
  std::string sessions_error_;  // thrown by UpdateSessions when not empty
  std::string timer_error_;     // thrown by UpdateTimer when not empty
};

// An output that plays nothing.
class NullOutput final : public audio::Output {
 public:
  void Open(int rate, int frames) override {
    rate_ = rate;
    frames_ = frames;
  }
  void Add(std::shared_ptr<audio::Streamer>) override {}
  void Clear() override {}
  void Close() override {}
  int sample_rate() const override { return rate_; }
  int buffer_frames() const override { return frames_; }

 private:
  int rate_ = 0;
  int frames_ = 0;
};

// Prompt answers: each entry is a line, kEnd (input is over), kFailed (a
// read that failed while input goes on), kError (a read error, as a folder
// on standard input gives) or kInterrupt (Ctrl-C at the prompt). When the
// script runs out the run is stopped. Like a terminal, it keeps a log of
// what was done to its echo and its typed keys, and of each read.
class ScriptedInput final : public ui::LineReader {
 public:
  static constexpr std::string_view kEnd = "<end>";
  static constexpr std::string_view kFailed = "<failed>";
  static constexpr std::string_view kError = "<error>";
  static constexpr std::string_view kInterrupt = "<interrupt>";

  std::function<void()> on_interrupt;  // set by the harness

  std::optional<std::string> ReadLine() override {
    ++reads;
    log.emplace_back(echo_stopped ? "read without echo" : "read");
    if (script.empty()) throw StopRun{};
    const std::string next = script.front();
    script.pop_front();
    if (next == kEnd) {
      ended_ = true;
      return std::nullopt;
    }
    if (next == kFailed) return std::nullopt;
    if (next == kError) {
      ended_ = true;
      error_ = "Is a directory";
      return std::nullopt;
    }
    if (next == kInterrupt) {
      on_interrupt();
      throw StopRun{};
    }
    return next;
  }
  bool Ended() const override { return ended_; }
  std::optional<std::string> ReadError() const override { return error_; }
  void StopEcho() override {
    echo_stopped = true;
    log.emplace_back("stop echo");
  }
  void RestoreEcho() override {
    echo_stopped = false;
    log.emplace_back("restore echo");
  }
  void DiscardTyped() override { log.emplace_back("discard"); }

  std::deque<std::string> script;
  int reads = 0;
  bool echo_stopped = false;
  std::vector<std::string> log;

 private:
  bool ended_ = false;
  std::optional<std::string> error_;
};

// A ticker on the fake clock: each beat moves it one second, then calls the
// harness's hook with the countdown's number (0 for the first session's) and
// the beat's number.
class FakeTicker final : public Ticker {
 public:
  FakeTicker(pomly::testing::FakeClock& clock, int countdown,
             std::function<void(int countdown, int tick)>& hook)
      : clock_(clock), countdown_(countdown), hook_(hook) {}
  void Wait() override {
    clock_.Advance(1s);
    if (hook_) hook_(countdown_, tick_);
    ++tick_;
  }

 private:
  pomly::testing::FakeClock& clock_;
  int countdown_;
  std::function<void(int, int)>& hook_;
  int tick_ = 0;
};

// Settings for short sessions: work 3 s, short break 2 s, long break 4 s,
// interval 4, no notification, no ambient sound, no prompts skipped.
inline models::TimerConfig ShortSettings() {
  models::TimerConfig c;
  c.duration = {{std::string(models::kWork), 3s},
                {std::string(models::kShortBreak), 2s},
                {std::string(models::kLongBreak), 4s}};
  c.message = {{std::string(models::kWork), "Focus"},
               {std::string(models::kShortBreak), "Breathe"},
               {std::string(models::kLongBreak), "Walk"}};
  c.long_break_interval = 4;
  c.twenty_four_hour_clock = true;
  return c;
}

// A timer over the fakes, with colours off and terminal output captured.
class TimerHarness {
 public:
  explicit TimerHarness(models::TimerConfig settings = ShortSettings())
      : db(std::make_shared<FakeDB>()),
        opts(std::make_shared<models::TimerConfig>(std::move(settings))) {
    ui::ResetForTesting();
    ui::SetPlain(true);
    ui::SetOutput(&out);
    input.on_interrupt = [this] { Interrupt(); };
    TimerSeams seams;
    seams.clock = &clock;
    seams.new_ticker = [this](timeutil::Duration) {
      return std::make_unique<FakeTicker>(clock, countdowns++, on_tick);
    };
    seams.input = &input;
    seams.signals = &hub;
    seams.exit = [this](int status) {
      std::lock_guard lock(mu_);
      exit_status = status;
      cv_.notify_all();
    };
    seams.announce = [this] {
      AnnounceSeams a;
      a.output = std::make_unique<NullOutput>();
      auto notifier = std::make_unique<FakeNotifier>();
      notifier_ = notifier.get();
      a.notifier = std::move(notifier);
      auto runner = std::make_unique<FakeRunner>();
      runner_ = runner.get();
      a.runner = std::move(runner);
      return a;
    };
    seams.status_path = (dir / "status.json").string();
    timer = New(db, opts, std::move(seams));
  }
  ~TimerHarness() {
    timer.reset();
    ui::ResetForTesting();
  }

  // Starts a fresh cycle with its first work session and runs it until a
  // fake stops it; gives the logging context used.
  log::Context RunFresh() {
    log::Context ctx = log::With(log::Context(), "timer_key", timer->start_time);
    Session first = timer->NewSession(ctx, models::kWork, clock.Now());
    RunFrom(ctx, std::move(first));
    return ctx;
  }
  void RunFrom(log::Context& ctx, Session session) {
    try {
      timer->Run(ctx, std::move(session));
      ADD_FAILURE() << "Run returned";
    } catch (const StopRun&) {
    }
  }

  // Sends an interrupt to the active watcher and waits until it has ended
  // the process (as far as the exit seam lets it).
  void Interrupt(platform::Signal s = platform::Signal::kInterrupt) {
    ASSERT_TRUE(hub.Deliver(s));
    std::unique_lock lock(mu_);
    ASSERT_TRUE(cv_.wait_for(lock, 10s, [&] { return exit_status.has_value(); }));
  }

  // The session labels printed so far, in order: "[Work 1/4]",
  // "[Short break]", ... (a header may follow a prompt on the same line).
  [[nodiscard]] std::vector<std::string> Labels() const {
    static const std::regex label(R"((\[(?:Work \d+/\d+|Short break|Long break)\]): )");
    std::vector<std::string> labels;
    const std::string text = out.str();
    for (auto it = std::sregex_iterator(text.begin(), text.end(), label);
         it != std::sregex_iterator(); ++it)
      labels.push_back((*it)[1]);
    return labels;
  }

  // The session command's runner, made by New.
  [[nodiscard]] FakeRunner& runner() { return *runner_; }

  pomly::testing::ScopedTempDir dir;
  pomly::testing::FakeClock clock;
  std::shared_ptr<FakeDB> db;
  std::shared_ptr<models::TimerConfig> opts;
  ScriptedInput input;
  platform::SignalHub hub;
  std::function<void(int countdown, int tick)> on_tick;
  int countdowns = 0;
  std::optional<int> exit_status;
  std::ostringstream out;
  std::unique_ptr<Timer> timer;
  log::ScopedCapture logs;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  FakeNotifier* notifier_ = nullptr;
  FakeRunner* runner_ = nullptr;
};

}  // namespace pomly::timer::testing
