#include "timer/timer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "internal/testing/fake_clock.h"
#include "timer/status.h"
#include "timer/timer_test_util.h"

namespace pomly::timer {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using testing::ScriptedInput;
using testing::StopRun;
using testing::TimerHarness;
using timeutil::Instant;

std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// ---- the cycle ----

struct CycleCase {
  int64_t interval;
  std::vector<std::string> labels;
};

class CycleOrderTest : public ::testing::TestWithParam<CycleCase> {};

TEST_P(CycleOrderTest, LabelsFollowTheLongBreakInterval) {
  const CycleCase& c = GetParam();
  models::TimerConfig settings = testing::ShortSettings();
  settings.long_break_interval = c.interval;
  TimerHarness h(settings);
  // ENTER before every session but the first; the prompt after the last stops the run.
  h.input.script.assign(c.labels.size() - 1, "\n");
  h.RunFresh();
  EXPECT_EQ(h.Labels(), c.labels);
  EXPECT_EQ(h.input.reads, static_cast<int>(c.labels.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Intervals, CycleOrderTest,
    ::testing::Values(CycleCase{4,
                                {"[Work 1/4]", "[Short break]", "[Work 2/4]", "[Short break]",
                                 "[Work 3/4]", "[Short break]", "[Work 4/4]", "[Long break]",
                                 "[Work 1/4]"}},
                      CycleCase{1, {"[Work 1/1]", "[Long break]", "[Work 1/1]", "[Long break]"}}));

TEST(TimerTest, EveryCompletedWorkSessionIsStoredExactlyItsDurationLongAndBreaksAreNot) {
  TimerHarness h;
  h.input.script.assign(4, "\n");  // W1, SB, W2, SB, W3
  h.RunFresh();
  std::vector<models::Session> completed;
  for (const models::Session& s : h.db->stored_sessions) {
    EXPECT_EQ(s.name, models::kWork);
    if (s.completed) completed.push_back(s);
  }
  ASSERT_EQ(completed.size(), 3u);
  for (const models::Session& s : completed) {
    EXPECT_EQ(s.end_time.Sub(s.start_time), 3s);
    ASSERT_EQ(s.timeline.size(), 1u);
    EXPECT_TRUE(s.timeline[0].end_time.Equal(s.end_time));
  }
  // The timer record follows the last stored session and the cycle.
  const models::Timer& last = h.db->stored_timers.back();
  EXPECT_TRUE(last.session_key.Equal(completed.back().start_time));
  EXPECT_TRUE(last.start_time.Equal(h.timer->start_time));
  EXPECT_EQ(last.work_cycle, 3);
  ASSERT_TRUE(last.opts.has_value());
  EXPECT_EQ(*last.opts, *h.opts);
  // The store is let go at every prompt and taken again after it.
  std::vector<std::string> opens_closes;
  for (const std::string& c : h.db->calls)
    if (c == "open" || c == "close") opens_closes.push_back(c);
  EXPECT_THAT(opens_closes, ElementsAre("close", "open", "close", "open", "close", "open", "close",
                                        "open", "close"));
}

struct AutoStartCase {
  bool auto_break;
  bool auto_work;
  int prompts;  // prompts shown before the fifth session (W, SB, W, SB, W)
};

class AutoStartTest : public ::testing::TestWithParam<AutoStartCase> {};

TEST_P(AutoStartTest, PromptsOnlyWhereNoAutoStartApplies) {
  const AutoStartCase& c = GetParam();
  models::TimerConfig settings = testing::ShortSettings();
  settings.auto_start_break = c.auto_break;
  settings.auto_start_work = c.auto_work;
  TimerHarness h(settings);
  h.input.script.assign(c.prompts, "\n");
  // Stop when the fifth countdown begins.
  h.on_tick = [](int countdown, int) {
    if (countdown == 4) throw StopRun{};
  };
  h.RunFresh();
  EXPECT_EQ(h.input.reads, c.prompts);
  EXPECT_EQ(h.countdowns, 5);
  size_t shown = 0;
  for (size_t at = 0; (at = h.out.str().find("Press ENTER", at)) != std::string::npos; ++at)
    ++shown;
  EXPECT_EQ(shown, static_cast<size_t>(c.prompts));
}

INSTANTIATE_TEST_SUITE_P(Switches, AutoStartTest,
                         ::testing::Values(AutoStartCase{false, false, 4},
                                           AutoStartCase{true, false, 2},
                                           AutoStartCase{false, true, 2},
                                           AutoStartCase{true, true, 0}));

TEST(TimerTest, EndOfInputAtThePromptStartsTheNextSessionWithTheStoreTakenAgain) {
  TimerHarness h;
  h.input.script = {std::string(ScriptedInput::kEnd)};
  h.RunFresh();
  EXPECT_EQ(h.Labels(), (std::vector<std::string>{"[Work 1/4]", "[Short break]"}));
  // The prompt line stays: no erase follows it.
  EXPECT_THAT(h.out.str(), HasSubstr("\x1b[sPress ENTER to start the next session[Short break]"));
  EXPECT_TRUE(h.db->is_open() || h.db->calls.back() == "close");
}

// Keys typed during a countdown are not echoed onto the clock's line, and an
// Enter typed then must not answer the prompt: echo is stopped from each
// countdown's start until the prompt, and typed keys are dropped before the
// prompt shows. A break that starts on its own counts down without echo too.
TEST(TimerTest, EchoIsStoppedFromTheCountdownToThePromptAndTypedKeysAreDroppedFirst) {
  models::TimerConfig settings = testing::ShortSettings();
  settings.auto_start_break = true;
  TimerHarness h(settings);
  h.input.script = {"\n"};
  std::vector<bool> echo_at_ticks;
  h.on_tick = [&](int, int) { echo_at_ticks.push_back(h.input.echo_stopped); };
  h.RunFresh();
  EXPECT_EQ(h.Labels(), (std::vector<std::string>{"[Work 1/4]", "[Short break]", "[Work 2/4]",
                                                  "[Short break]"}));
  EXPECT_EQ(echo_at_ticks, std::vector<bool>(3 + 2 + 3 + 2, true));
  EXPECT_THAT(h.input.log,
              ElementsAre("stop echo", "restore echo",                       // work, break next
                          "stop echo", "restore echo", "discard", "read",    // break, prompt
                          "stop echo", "restore echo",                       // work, break next
                          "stop echo", "restore echo", "discard", "read"));  // break, prompt
}

// A run that ends with an error gives the echo back on its way out.
TEST(TimerTest, AnErrorAfterTheCountdownRestoresTheEcho) {
  TimerHarness h;
  h.opts->session_cmd = "say 'done";
  log::Context ctx;
  Session first = h.timer->NewSession(ctx, models::kWork, h.clock.Now());
  EXPECT_THROW(h.timer->Run(ctx, std::move(first)), Error);
  EXPECT_FALSE(h.input.echo_stopped);
  EXPECT_THAT(h.input.log, ElementsAre("stop echo", "restore echo"));
}

// Every step after a countdown that can fail ends the run with its error;
// the finished work session is stored by then unless storing was what failed.
struct StepFailureCase {
  std::string step;
  std::function<void(TimerHarness&)> arrange;
  std::string error;
  bool session_stored;
};

class StepFailureTest : public ::testing::TestWithParam<StepFailureCase> {};

TEST_P(StepFailureTest, EndsTheRunWithItsError) {
  const StepFailureCase& c = GetParam();
  TimerHarness h;
  h.input.script = {"\n"};
  c.arrange(h);
  log::Context ctx;
  Session first = h.timer->NewSession(ctx, models::kWork, h.clock.Now());
  EXPECT_ERROR(h.timer->Run(ctx, std::move(first)), c.error);
  bool completed = false;
  for (const models::Session& s : h.db->stored_sessions) completed |= s.completed;
  EXPECT_EQ(completed, c.session_stored);
  EXPECT_EQ(h.Labels(), std::vector<std::string>{"[Work 1/4]"});
}

INSTANTIATE_TEST_SUITE_P(
    Steps, StepFailureTest,
    ::testing::Values(
        StepFailureCase{"storing", [](TimerHarness& h) { h.db->set_sessions_error("disk full"); },
                        "disk full", false},
        StepFailureCase{
            "session command", [](TimerHarness& h) { h.opts->session_cmd = "say 'done"; },
            "unable to parse session_cmd option: Unterminated single-quoted string", true},
        StepFailureCase{"closing the store",
                        [](TimerHarness& h) { h.db->close_error = "bad file descriptor"; },
                        "bad file descriptor", true},
        StepFailureCase{
            "reading input",
            [](TimerHarness& h) { h.input.script = {std::string(ScriptedInput::kFailed)}; },
            "unable to read standard input", true},
        // A folder on standard input fails every read: that is no ENTER.
        StepFailureCase{
            "read error",
            [](TimerHarness& h) { h.input.script = {std::string(ScriptedInput::kError)}; },
            "unable to read standard input: Is a directory", true},
        StepFailureCase{"reopening the store",
                        [](TimerHarness& h) { h.db->open_error = "is Pomly already running?"; },
                        "is Pomly already running?", true}),
    [](const ::testing::TestParamInfo<StepFailureCase>& info) {
      std::string name = info.param.step;
      std::erase(name, ' ');
      return name;
    });

// A store that can't take the session is found out before the countdown:
// nothing is counted down (or printed) for a session that would be lost at
// its end. Each work session is checked before it starts; breaks, which are
// never stored, are not.
TEST(TimerTest, AStoreThatCantBeWrittenStopsTheRunBeforeTheCountdown) {
  TimerHarness h;
  h.db->check_error = "bucket \"sessions\" is malformed: it counts more elements than it holds";
  int ticks = 0;
  h.on_tick = [&](int, int) { ++ticks; };
  log::Context ctx;
  Session first = h.timer->NewSession(ctx, models::kWork, h.clock.Now());
  EXPECT_ERROR(h.timer->Run(ctx, std::move(first)), h.db->check_error);
  EXPECT_EQ(ticks, 0);
  EXPECT_EQ(h.out.str(), "");
  EXPECT_TRUE(h.db->stored_sessions.empty());

  TimerHarness ok;
  ok.input.script = {"\n", "\n"};
  ok.RunFresh();
  EXPECT_EQ(ok.Labels(), (std::vector<std::string>{"[Work 1/4]", "[Short break]", "[Work 2/4]"}));
  EXPECT_EQ(ok.db->checks, 2);
}

// ---- one countdown ----

TEST(TimerTest, CountdownRedrawsInPlaceAndCompletesAtTheFirstTickWithNothingLeft) {
  models::TimerConfig settings = testing::ShortSettings();
  settings.auto_start_break = true;
  TimerHarness h(settings);
  h.input.script = {};
  h.RunFresh();
  const std::string out = h.out.str();
  EXPECT_EQ(out.substr(out.find('\n') + 1),
            "\x1b[s\r\U0001F55200:03"
            "\x1b[u\x1b[K\r\U0001F55200:02"
            "\x1b[u\x1b[K\r\U0001F55200:01"
            "\x1b[u\x1b[KSession completed!\n\n"
            "[Short break]: Breathe (until 14:00:05)\n"
            "\x1b[s\r\U0001F55200:02"
            "\x1b[u\x1b[K\r\U0001F55200:01"
            "\x1b[u\x1b[KSession completed!\n\n"
            "\x1b[sPress ENTER to start the next session");
}

struct LeftCase {
  timeutil::Duration left;  // time to the planned end when the countdown starts
  std::string first_draw;
  int ticks;  // ticks until "Session completed!"
};

class CompletionTest : public ::testing::TestWithParam<LeftCase> {};

TEST_P(CompletionTest, RoundedRemainderDecides) {
  const LeftCase& c = GetParam();
  TimerHarness h;
  int ticks = 0;
  h.on_tick = [&](int countdown, int) {
    if (countdown == 0) ++ticks;
  };
  log::Context ctx;
  Session s = h.timer->NewSession(ctx, models::kWork, h.clock.Now().Add(c.left - 3s));
  h.RunFrom(ctx, std::move(s));
  const std::string out = h.out.str();
  EXPECT_THAT(out, HasSubstr("\x1b[s\r\U0001F552" + c.first_draw + "\x1b[u"));
  EXPECT_EQ(ticks, c.ticks);
  // Completed with the end that was planned, whatever the countdown's delays.
  ASSERT_FALSE(h.db->stored_sessions.empty());
  const models::Session& stored = h.db->stored_sessions.back();
  EXPECT_TRUE(stored.completed);
  EXPECT_EQ(stored.end_time.Sub(stored.start_time), 3s);
}

INSTANTIATE_TEST_SUITE_P(Remainders, CompletionTest,
                         ::testing::Values(LeftCase{400ms, "00:00", 1}, LeftCase{500ms, "00:01", 1},
                                           LeftCase{1400ms, "00:01", 1},
                                           LeftCase{1500ms, "00:02", 2},
                                           LeftCase{-2min, "00:00", 1}));

// With or without the machine sleeping for 600.4 s at tick 10 (the monotonic
// clock stands still, the wall clock runs on), the stored ends are the same:
// snapshots lose the slept time, the completed session ends one duration
// after its start.
class SnapshotTest : public ::testing::TestWithParam<bool> {};

TEST_P(SnapshotTest, AtTicksZeroSixtyAndOneTwentyLeavingTheRunningSessionAlone) {
  const bool suspended = GetParam();
  models::TimerConfig settings = testing::ShortSettings();
  settings.duration[std::string(models::kWork)] = 150s;
  TimerHarness h(settings);
  const Instant start = h.clock.Now();
  h.on_tick = [&](int, int tick) {
    if (suspended && tick == 10) h.clock.AdvanceWall(600400ms);
  };
  h.RunFresh();
  std::multiset<int64_t> snapshot_ends;  // seconds after the start
  std::vector<models::Session> completed;
  for (const models::Session& s : h.db->stored_sessions) {
    if (s.completed) {
      completed.push_back(s);
      continue;
    }
    EXPECT_TRUE(s.start_time.Equal(start));
    ASSERT_EQ(s.timeline.size(), 1u);
    EXPECT_TRUE(s.timeline[0].end_time.Equal(s.end_time));
    // As stored and read back: wall-clock time only.
    const timeutil::Duration ran = s.end_time.StripMonotonic().Sub(start.StripMonotonic());
    EXPECT_EQ(ran % 1s, 0ns) << "snapshot ends off the second: " << ran.count();
    snapshot_ends.insert(std::chrono::duration_cast<std::chrono::seconds>(ran).count());
  }
  EXPECT_THAT(snapshot_ends, ElementsAre(1, 61, 121));
  // The running session kept its planned end and single stretch throughout.
  ASSERT_EQ(completed.size(), 1u);
  EXPECT_EQ(completed[0].end_time.StripMonotonic().Sub(start.StripMonotonic()), 150s);
  ASSERT_EQ(completed[0].timeline.size(), 1u);
  // The completed record is the last one written.
  EXPECT_TRUE(h.db->stored_sessions.back().completed);
  // The clock ignored the slept time and ran down to its last second.
  EXPECT_THAT(h.out.str(), HasSubstr("\r\U0001F55202:00\x1b[u"));
  EXPECT_THAT(h.out.str(), HasSubstr("\r\U0001F55200:01\x1b[u\x1b[KSession completed!"));
}

INSTANTIATE_TEST_SUITE_P(Suspension, SnapshotTest, ::testing::Bool());

struct StatusFileCase {
  std::string kind;
  int64_t work_cycle_before;  // NewSession moves it on for a work session
  std::string want;
};

class StatusFileTest : public ::testing::TestWithParam<StatusFileCase> {};

TEST_P(StatusFileTest, WrittenAtTheStartOfTheSession) {
  // The expected texts are written in Berlin time.
  pomly::testing::ScopedTimeZone test_zone("Europe/Berlin");
  const StatusFileCase& c = GetParam();
  TimerHarness h;
  h.timer->work_cycle = c.work_cycle_before;
  log::Context ctx;
  Session s = h.timer->NewSession(ctx, c.kind, h.clock.Now());
  // The run stops at the first prompt; the writer has been joined by then.
  h.RunFrom(ctx, std::move(s));
  EXPECT_EQ(readFile(h.dir / "status.json"), c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, StatusFileTest,
    ::testing::Values(
        // The five members a status line needs, then what status bars show.
        StatusFileCase{"Short break", 2,
                       "{\"end_date\":\"2024-03-10T14:00:02+01:00\",\"name\":\"Short break\","
                       "\"tags\":null,\"work_cycle\":2,\"long_break_interval\":4,"
                       "\"duration\":2000000000,\"stretch_start\":\"2024-03-10T14:00:00+01:00\","
                       "\"day\":\"2024-03-10\",\"day_work\":0,\"day_sessions\":0,"
                       "\"daily_goal\":null,\"twenty_four_hour_clock\":true}"},
        StatusFileCase{"Work session", 1,
                       "{\"end_date\":\"2024-03-10T14:00:03+01:00\",\"name\":\"Work session\","
                       "\"tags\":null,\"work_cycle\":2,\"long_break_interval\":4,"
                       "\"duration\":3000000000,\"stretch_start\":\"2024-03-10T14:00:00+01:00\","
                       "\"day\":\"2024-03-10\",\"day_work\":0,\"day_sessions\":0,"
                       "\"daily_goal\":null,\"twenty_four_hour_clock\":true}"}));

// ---- the header line and the clock ----

struct HeaderCase {
  std::string kind;
  int64_t work_cycle;
  bool twenty_four;
  std::optional<std::vector<std::string>> tags;
  bool dark;
  bool plain;
  std::string want;
};

class HeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderTest, LabelEndAndTags) {
  const HeaderCase& c = GetParam();
  ui::ResetForTesting();
  ui::SetDarkTheme(c.dark);
  ui::SetPlain(c.plain);
  models::TimerConfig opts = testing::ShortSettings();
  opts.twenty_four_hour_clock = c.twenty_four;
  Session s;
  s.name = c.kind;
  s.tags = c.tags;
  s.end_time = Instant::FromCivil(2024, 3, 10, 14, 25, 0, 0, timeutil::Zone::Local());
  EXPECT_EQ(SessionHeader(s, c.work_cycle, opts), c.want);
  ui::ResetForTesting();
}

INSTANTIATE_TEST_SUITE_P(
    Headers, HeaderTest,
    ::testing::Values(
        HeaderCase{"Work session", 2, false, std::vector<std::string>{"maths", "reading"}, false,
                   false,
                   "\x1b[32m[Work 2/4]\x1b[0m: Focus (until \x1b[30m02:25:00 PM\x1b[0m) >>> maths "
                   "| reading\n"},
        HeaderCase{"Work session", 2, true, std::nullopt, true, false,
                   "\x1b[92m[Work 2/4]\x1b[0m: Focus (until \x1b[97m14:25:00\x1b[0m)\n"},
        HeaderCase{"Short break", 2, true, std::vector<std::string>{}, false, false,
                   "\x1b[34m[Short break]\x1b[0m: Breathe (until \x1b[30m14:25:00\x1b[0m)\n"},
        HeaderCase{"Long break", 4, false, std::vector<std::string>{"a"}, true, false,
                   "\x1b[95m[Long break]\x1b[0m: Walk (until \x1b[97m02:25:00 PM\x1b[0m) >>> a\n"},
        HeaderCase{"Long break", 4, false, std::nullopt, true, true,
                   "[Long break]: Walk (until 02:25:00 PM)\n"}));

TEST(HeaderClockTest, TwelveHourClockAroundMidnightAndNoon) {
  ui::ResetForTesting();
  ui::SetPlain(true);
  models::TimerConfig opts = testing::ShortSettings();
  opts.twenty_four_hour_clock = false;
  Session s;
  s.name = std::string(models::kShortBreak);
  for (const auto& [hour, want] : std::vector<std::pair<int, std::string>>{
           {0, "12:05:09 AM"}, {11, "11:05:09 AM"}, {12, "12:05:09 PM"}, {23, "11:05:09 PM"}}) {
    s.end_time = Instant::FromCivil(2024, 3, 10, hour, 5, 9, 0, timeutil::Zone::Local());
    EXPECT_EQ(SessionHeader(s, 1, opts), "[Short break]: Breathe (until " + want + ")\n");
  }
  ui::ResetForTesting();
}

TEST(CountdownTextTest, MinutesAreNotLimitedAndEachPartIsYellow) {
  ui::ResetForTesting();
  EXPECT_EQ(CountdownText({65, 1, 5}), "\r\U0001F552\x1b[33m01\x1b[0m:\x1b[33m05\x1b[0m");
  ui::SetPlain(true);
  EXPECT_EQ(CountdownText({0, 0, 0}), "\r\U0001F55200:00");
  EXPECT_EQ(CountdownText({6000, 100, 0}), "\r\U0001F552100:00");
  ui::ResetForTesting();
}

// ---- persistence ----

TEST(PersistTest, BreaksAreNeverStoredAndLeaveTheTimerRecordAlone) {
  TimerHarness h;
  log::Context ctx;
  for (std::string_view kind : {models::kShortBreak, models::kLongBreak}) {
    Session s = h.timer->NewSession(ctx, kind, h.clock.Now());
    s.completed = true;
    h.timer->Persist(ctx, s);
  }
  EXPECT_TRUE(h.db->calls.empty());
  EXPECT_TRUE(h.timer->session_key.IsZero());
}

TEST(PersistTest, AFailedSessionWriteTouchesNeitherTheTimerRecordNorTheSessionKey) {
  TimerHarness h;
  h.db->set_sessions_error("disk full");
  log::Context ctx;
  Session s = h.timer->NewSession(ctx, models::kWork, h.clock.Now());
  EXPECT_ERROR(h.timer->Persist(ctx, s), "disk full");
  EXPECT_TRUE(h.db->stored_timers.empty());
  EXPECT_TRUE(h.timer->session_key.IsZero());
}

TEST(PersistTest, AFailedTimerWriteLeavesTheSessionStored) {
  TimerHarness h;
  h.db->set_timer_error("disk full");
  log::Context ctx;
  Session s = h.timer->NewSession(ctx, models::kWork, h.clock.Now());
  EXPECT_ERROR(h.timer->Persist(ctx, s), "disk full");
  ASSERT_EQ(h.db->stored_sessions.size(), 1u);
  EXPECT_TRUE(h.timer->session_key.Equal(s.start_time));
}

TEST(PersistTest, StoresSessionThenTimerAndLogsBothWithTheContext) {
  // The expected texts are written in Berlin time.
  pomly::testing::ScopedTimeZone test_zone("Europe/Berlin");
  TimerHarness h;
  h.clock.Advance(90s);  // paused_time is the moment of writing
  log::Context ctx = log::With(log::Context(), "timer_key", h.timer->start_time);
  Session s = h.timer->NewSession(ctx, models::kWork, h.clock.Now());
  s.completed = true;
  h.timer->Persist(ctx, s);
  EXPECT_THAT(h.db->calls, ElementsAre("session", "timer"));
  const models::Timer& t = h.db->stored_timers[0];
  EXPECT_TRUE(t.paused_time.Equal(h.clock.Now()));
  EXPECT_TRUE(t.session_key.Equal(s.start_time));
  EXPECT_EQ(t.work_cycle, 1);
  const std::vector<std::string> records = h.logs.Records();
  const std::string& last = records.back();
  EXPECT_THAT(last, HasSubstr("\"msg\":\"syncing timer to db\""));
  EXPECT_THAT(last, HasSubstr("\"timer\":{\"paused_time\":\"2024-03-10T14:01:30+01:00\","
                              "\"start_time\":\"2024-03-10T14:00:00+01:00\","
                              "\"session_key\":\"2024-03-10T14:01:30+01:00\",\"work_cycle\":1}"));
  EXPECT_THAT(last, HasSubstr("\"timer_key\":\"2024-03-10T14:00:00+01:00\""));
  EXPECT_THAT(last, HasSubstr("\"session_key\":\"2024-03-10T14:01:30+01:00\"}"));
  EXPECT_THAT(records[records.size() - 2],
              HasSubstr("\"msg\":\"syncing completed session to db\""));
}

// ---- interruption ----

TEST(InterruptTest, CtrlCDuringAWorkCountdownStoresTheSessionEndedAtTheSignal) {
  models::TimerConfig settings = testing::ShortSettings();
  settings.duration[std::string(models::kWork)] = 25min;
  TimerHarness h(settings);
  const Instant start = h.clock.Now();
  h.on_tick = [&](int, int tick) {
    if (tick == 100) {
      h.clock.Advance(300ms);
      h.Interrupt();
      throw StopRun{};
    }
  };
  h.RunFresh();
  EXPECT_EQ(h.exit_status, 0);
  const models::Session& s = h.db->stored_sessions.back();
  EXPECT_FALSE(s.completed);
  EXPECT_EQ(s.end_time.Sub(start), 101300ms);
  EXPECT_EQ(h.db->stored_timers.back().work_cycle, 1);
  EXPECT_TRUE(h.db->stored_timers.back().session_key.Equal(start));
  EXPECT_FALSE(std::filesystem::exists(h.dir / "status.json"));
  EXPECT_FALSE(h.db->is_open());
  EXPECT_EQ(h.db->calls.back(), "close");
}

TEST(InterruptTest, TerminateDuringABreakStoresNothingMore) {
  models::TimerConfig settings = testing::ShortSettings();
  settings.auto_start_break = true;
  TimerHarness h(settings);
  h.on_tick = [&](int countdown, int) {
    if (countdown == 1) {
      h.Interrupt(platform::Signal::kTerminate);
      throw StopRun{};
    }
  };
  h.RunFresh();
  EXPECT_EQ(h.exit_status, 0);
  // Only the completed work session and its timer (plus the tick-0 snapshot).
  EXPECT_TRUE(h.db->stored_sessions.back().completed);
  EXPECT_EQ(h.db->calls.back(), "close");
}

TEST(InterruptTest, AFailedSaveIsPrintedAndEndsWithStatusOne) {
  TimerHarness h;
  h.on_tick = [&](int, int tick) {
    if (tick == 1) {
      h.db->set_sessions_error("disk full");
      h.Interrupt();
      throw StopRun{};
    }
  };
  h.RunFresh();
  EXPECT_EQ(h.exit_status, 1);
  EXPECT_THAT(h.out.str(), HasSubstr("unable to save interrupted timer: disk full\n"));
  bool logged = false;
  for (const std::string& r : h.logs.Records())
    logged |= r.find("\"msg\":\"unable to persist interrupted timer\"") != std::string::npos &&
              r.find("\"error\":\"disk full\"") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST(InterruptTest, CtrlCAtThePromptEndsAtOnceWritingNothing) {
  TimerHarness h;
  h.input.script = {std::string(ScriptedInput::kInterrupt)};
  h.RunFresh();
  EXPECT_EQ(h.exit_status, 0);
  // The last write was the finished session's timer record; the store was
  // let go for the prompt and not taken again.
  EXPECT_EQ(h.db->calls.back(), "close");
  EXPECT_EQ(h.db->calls[h.db->calls.size() - 2], "timer");
}

TEST(InterruptTest, CtrlCWhileTheFinishedSessionIsStoredStillLeavesItStoredCompleted) {
  TimerHarness h;
  bool sent = false;
  h.db->on_update = [&](const models::Session& s) {
    if (s.completed && !sent) {
      sent = true;
      ASSERT_TRUE(h.hub.Deliver(platform::Signal::kInterrupt));
    }
  };
  h.RunFresh();  // stops at the first prompt
  EXPECT_EQ(h.exit_status, 0);
  // The countdown's watcher took the signal: it waited for the write in hand
  // and then stored the same completed session again before ending.
  bool interrupted = false;
  for (const std::string& r : h.logs.Records())
    interrupted |= r.find("\"msg\":\"session interrupted") != std::string::npos;
  EXPECT_TRUE(interrupted);
  std::vector<models::Session> completed;
  for (const models::Session& s : h.db->stored_sessions)
    if (s.completed) completed.push_back(s);
  ASSERT_EQ(completed.size(), 2u);
  for (const models::Session& s : completed) {
    EXPECT_EQ(s.end_time.StripMonotonic().Sub(s.start_time.StripMonotonic()), 3s);
  }
  EXPECT_TRUE(h.db->stored_sessions.back().completed);
}

TEST(InterruptTest, CtrlCWhileTheSessionCommandRunsEndsAtOnceWithTheSessionStored) {
  TimerHarness h;
  h.opts->session_cmd = "true";
  h.runner().on_run = [&] { h.Interrupt(); };
  h.RunFresh();  // stops at the prompt, which the process would not reach
  EXPECT_EQ(h.exit_status, 0);
  // Nothing more was written for the signal: the finished session and the
  // timer were stored before the command ran.
  EXPECT_THAT(h.db->calls, ElementsAre("session", "timer", "session", "timer", "close"));
  EXPECT_TRUE(h.db->stored_sessions.back().completed);
  for (const std::string& r : h.logs.Records())
    EXPECT_EQ(r.find("\"msg\":\"session interrupted"), std::string::npos) << r;
}

TEST(InterruptTest, SuspendedTimeIsTakenOutOfAnInterruptedSession) {
  models::TimerConfig settings = testing::ShortSettings();
  settings.duration[std::string(models::kWork)] = 25min;
  TimerHarness h(settings);
  const Instant start = h.clock.Now();
  h.on_tick = [&](int, int tick) {
    if (tick == 10) h.clock.AdvanceWall(600400ms);  // the machine sleeps 600.4 s
    if (tick == 12) {
      h.Interrupt();
      throw StopRun{};
    }
  };
  h.RunFresh();
  const models::Session& s = h.db->stored_sessions.back();
  EXPECT_FALSE(s.completed);
  // As stored: wall-clock time only.
  EXPECT_EQ(s.end_time.StripMonotonic().Sub(start.StripMonotonic()), 13s);
  EXPECT_TRUE(s.timeline.back().end_time.Equal(s.end_time));
  // The clock shown after the sleep ignored it: 25:00 - 12 s.
  EXPECT_THAT(h.out.str(), HasSubstr("\r\U0001F55224:48"));
}

// ---- the day's work: header, status file and session commands ----

// What the session commands' environment held, as name -> value.
std::map<std::string, std::string> envOf(const process::ExtraEnv& env) {
  return {env.begin(), env.end()};
}

TEST(DayFiguresTest, ReachTheHeaderTheStatusFileAndTheSessionCommands) {
  pomly::testing::ScopedTimeZone test_zone("Europe/Berlin");
  TimerHarness h;
  h.timer->run.daily_goal = models::ParseDailyGoal("4");
  h.timer->run.session_start_cmd = "dnd on";
  h.opts->session_cmd = "log-it";
  h.opts->tags = std::vector<std::string>{"a", "b"};
  // This morning: one completed work session of 25 minutes.
  models::Session morning;
  morning.start_time = h.clock.Now().Add(-5h);
  morning.end_time = morning.start_time.Add(25min);
  morning.name = std::string(models::kWork);
  morning.timeline = {{morning.start_time, morning.end_time}};
  morning.completed = true;
  h.db->earlier = {morning};
  h.input.script = {"\n"};  // work, prompt, short break, prompt (stops)
  h.RunFresh();

  // The header shows the day's progress before each session.
  const std::string out = h.out.str();
  EXPECT_THAT(out, HasSubstr("[Work 1/4]: Focus (until 14:00:03) \u00b7 1/4 today >>> a | b\n"));
  EXPECT_THAT(out, HasSubstr("[Short break]: Breathe (until 14:00:05) \u00b7 2/4 today >>> a | b"));

  // The start command, then the session command, for each session.
  const auto& calls = h.runner().calls;
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"dnd", "on"}));
  EXPECT_EQ(calls[1], (std::vector<std::string>{"log-it"}));
  const auto work_start = envOf(h.runner().envs[0]);
  const auto work_end = envOf(h.runner().envs[1]);
  const auto break_start = envOf(h.runner().envs[2]);
  EXPECT_EQ(work_start.at("POMLY_SESSION_KIND"), "work");
  EXPECT_EQ(work_start.at("POMLY_SESSION_COMPLETED"), "false");
  EXPECT_EQ(work_start.at("POMLY_SESSION_SECONDS"), "0");
  EXPECT_EQ(work_start.at("POMLY_TODAY_SECONDS"), "1500");
  EXPECT_EQ(work_start.at("POMLY_NEXT_KIND"), "short-break");
  EXPECT_EQ(work_start.at("POMLY_SESSION_END"), "2024-03-10T14:00:03+01:00");
  EXPECT_EQ(work_end.at("POMLY_SESSION_NAME"), "Work session");
  EXPECT_EQ(work_end.at("POMLY_SESSION_TAGS"), "a,b");
  EXPECT_EQ(work_end.at("POMLY_SESSION_START"), "2024-03-10T14:00:00+01:00");
  EXPECT_EQ(work_end.at("POMLY_SESSION_COMPLETED"), "true");
  EXPECT_EQ(work_end.at("POMLY_SESSION_SECONDS"), "3");
  EXPECT_EQ(work_end.at("POMLY_TODAY_SECONDS"), "1503");
  EXPECT_EQ(break_start.at("POMLY_SESSION_KIND"), "short-break");
  EXPECT_EQ(break_start.at("POMLY_NEXT_KIND"), "work");
  EXPECT_EQ(break_start.at("POMLY_TODAY_SECONDS"), "1503");

  // The status file of the break carries the day's figures and the goal.
  const Status s = DecodeStatus(readFile(h.dir / "status.json"));
  ASSERT_TRUE(s.detail.has_value());
  EXPECT_EQ(s.detail->day, "2024-03-10");
  EXPECT_EQ(s.detail->day_work, 25min + 3s);
  EXPECT_EQ(s.detail->day_sessions, 2);
  EXPECT_EQ(s.detail->duration, 2s);
  EXPECT_EQ(s.detail->daily_goal, h.timer->run.daily_goal);
  EXPECT_TRUE(s.detail->twenty_four_hour_clock);
}

// The figures are for show: a store that can't be read for them leaves them
// out and the cycle goes on.
TEST(DayFiguresTest, AnUnreadableDayLeavesThemOut) {
  pomly::testing::ScopedTimeZone test_zone("Europe/Berlin");
  TimerHarness h;
  h.timer->run.daily_goal = models::ParseDailyGoal("4");
  h.opts->session_cmd = "log-it";
  h.db->read_error = "damaged record";
  h.input.script = {};
  h.RunFresh();
  EXPECT_THAT(h.out.str(), HasSubstr("[Work 1/4]: Focus (until 14:00:03)\n"));
  ASSERT_EQ(h.runner().envs.size(), 1u);
  EXPECT_EQ(envOf(h.runner().envs[0]).count("POMLY_TODAY_SECONDS"), 0u);
  EXPECT_EQ(DecodeStatus(readFile(h.dir / "status.json")).detail->day, "");
}

TEST(NextKindTest, Table) {
  EXPECT_EQ(NextKind(models::kWork, 1, 4), models::kShortBreak);
  EXPECT_EQ(NextKind(models::kWork, 4, 4), models::kLongBreak);
  EXPECT_EQ(NextKind(models::kShortBreak, 4, 4), models::kWork);
  EXPECT_EQ(NextKind(models::kLongBreak, 1, 1), models::kWork);
}

}  // namespace
}  // namespace pomly::timer
