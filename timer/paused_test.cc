/*
 * Checks how paused timers are listed, picked, deleted and rebuilt, by running the real functions
 * on a store in a temporary directory. A test seeds sessions and timers first, with a timer's
 * session_key equal to its session's start time, then calls the code with typed answers from a
 * string. It compares what comes back with the exact terminal text, the records left in the store
 * and, for the resume command, the log. The clock stands at 19:30 until a test advances it, so
 * remaining times and end times are fixed numbers. The exit seam throws, which lets a test see an
 * exit without ending the process.
 */
#include "timer/paused.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "internal/log/log.h"
#include "internal/testing/fake_clock.h"
#include "internal/testing/test_util.h"
#include "internal/ui/color.h"
#include "internal/ui/output.h"
#include "store/client.h"
#include "timer/announce.h"

namespace pomly::timer {
namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;
using timeutil::Instant;
using timeutil::Zone;

// A local time on 19 January 2024 (CET, +01:00).
Instant at(int hour, int minute, int second, int64_t nanos = 0) {
  return Instant::FromCivil(2024, 1, 19, hour, minute, second, nanos, Zone::Local());
}

// ambient_sound, session_cmd and strict are left unset, so a test that depends on one sets it on
// its own copy. The interval of 4 and the two tags are what the table shows as "2/4" and "maths,
// reading".
models::TimerConfig storedConfig() {
  models::TimerConfig c;
  c.duration = {{std::string(models::kWork), minutes(25)},
                {std::string(models::kShortBreak), minutes(5)},
                {std::string(models::kLongBreak), minutes(15)}};
  c.message = {{std::string(models::kWork), "Focus"}};
  c.long_break_interval = 4;
  c.tags = std::vector<std::string>{"maths", "reading"};
  c.notify = true;
  c.break_sound = "bell";
  c.work_sound = "loud_bell";
  return c;
}

// A 25-minute work session that ran for `ran` in one stretch from start.
models::Session workSession(const Instant& start, timeutil::Duration ran, bool completed) {
  // The end is start plus ran even for an interrupted session, while duration stays at the planned
  // 25 minutes. What is left follows from the two: a ran of 0 s leaves the full 25:00.
  models::Session s;
  s.start_time = start;
  s.end_time = start.Add(ran);
  s.name = std::string(models::kWork);
  s.tags = std::vector<std::string>{"maths", "reading"};
  // One stretch means the session has not been resumed yet. Tests tell a resumed session by a
  // second entry here.
  s.timeline = {{s.start_time, s.end_time}};
  s.duration = minutes(25);
  s.completed = completed;
  return s;
}

models::Timer timerRecord(const Instant& start, const Instant& paused, const Instant& session,
                          int64_t cycle) {
  // The record takes the paused time before the start time, the reverse of this function's
  // parameters. Both are Instants, so a swap would still compile.
  return models::Timer{storedConfig(), paused, start, session, cycle};
}

// Interrupted 12 min 26.3 s into work session 2 of 4; paused at 18:12:26.3.
const Instant kInterruptedStart = at(18, 0, 0);
// The stretch ends at 18:12:26.3, the moment interruptedTimer gives as its paused time, so session
// and timer describe the same stop.
models::Session interrupted() {
  return workSession(kInterruptedStart, minutes(12) + seconds(26) + milliseconds(300), false);
}
models::Timer interruptedTimer() {
  return timerRecord(at(17, 30, 0), at(18, 12, 26, 300000000), kInterruptedStart, 2);
}

// Stopped during the break after work session 2 of 4.
const Instant kCompletedStart = at(16, 0, 0);
models::Session completed() { return workSession(kCompletedStart, minutes(25), true); }
// The work session ended at 16:25:00 and the pause came 2 min 10 s later, inside the 5-minute
// break. The session key still names the work session, which is why the record counts as
// completed.
models::Timer completedTimer() {
  return timerRecord(at(15, 30, 0), at(16, 27, 10), kCompletedStart, 2);
}

// Answers typed at a prompt.
struct Typed {
  // Text without a line break stands for a last line that ends with the input, and an empty text
  // for input that gives no line at all.
  explicit Typed(std::string text) : stream(std::move(text)) {}
  // Members are initialised in the order they are declared, so stream has to stay above reader,
  // whose initialiser uses it.
  std::istringstream stream;
  ui::StreamLineReader reader{stream};
};

// The exit seam of the tests: records the status and stops the caller.
struct Exited {
  // The struct has no base class, so a handler for Error doesn't catch it and it reaches the test.
  int status;
};

// An audio output that plays nothing and records nothing: enough for
// preparing an ambient sound.
class SilentOutput final : public audio::Output {
 public:
  void Open(int sample_rate, int buffer_frames) override {
    // The getters below give both values back unchanged, so a caller finds the format it opened
    // the output with.
    rate_ = sample_rate;
    frames_ = buffer_frames;
  }
  // The pointer is dropped on return, so the output keeps no streamer alive.
  void Add(std::shared_ptr<audio::Streamer>) override {}
  void Clear() override {}
  // A rate of 0 is also the state before Open; the frame count keeps its last value.
  void Close() override { rate_ = 0; }
  int sample_rate() const override { return rate_; }
  int buffer_frames() const override { return frames_; }

 private:
  int rate_ = 0;
  int frames_ = 0;
};

class PausedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::ResetForTesting();
    // The tests compare whole output strings, which relies on plain mode. The prompts' ESC "[s" is
    // still written in this mode and belongs to the expected text.
    ui::SetPlain(true);
    ui::SetOutput(&out_);
    db_ = store::NewClient((dir_ / "pomly.db").string());
  }
  // The ui output is shared by the whole process and points at out_, which dies with the fixture,
  // so it is reset before that happens.
  void TearDown() override { ui::ResetForTesting(); }

  void seed(const std::vector<models::Session>& sessions,
            const std::vector<models::Timer>& timers) {
    std::vector<store::SessionUpdate> updates;
    // Each session is stored under its own start time, the value a timer's session_key must hold
    // to find it.
    for (const auto& s : sessions) updates.emplace_back(s.start_time, s);
    db_->UpdateSessions(updates);
    for (const auto& t : timers) db_->UpdateTimer(t);
  }

  // Five timers paused a minute apart (#1 is the one paused at 18:05), each
  // with its own session.
  std::vector<PausedTimer> seedFive() {
    std::vector<models::Session> sessions;
    std::vector<models::Timer> timers;
    for (int i = 1; i <= 5; ++i) {
      // Later starts go with later pauses: i = 5 starts at 15:00 and is paused at 18:05. Row n of
      // the list therefore holds the timer started at hour 16 - n, so row 2 is 14.
      const Instant start = at(10 + i, 0, 0);
      sessions.push_back(workSession(start, minutes(3), false));
      timers.push_back(timerRecord(start, at(18, i, 0), start, 1));
    }
    seed(sessions, timers);
    return getTimerSessions(*db_);
  }

  // The start hours of the paused timers left, newest key first.
  std::vector<int> timersLeft() {
    std::vector<int> hours;
    // The store reports having no paused timers as an error, not as an empty list. The handler
    // turns that into an empty vector, which the cases write as {}.
    try {
      for (const models::Timer& t : db_->RetrievePausedTimers()) {
        hours.push_back(t.start_time.Hour());
      }
    } catch (const Error&) {
      // none left
    }
    return hours;
  }

  // The input may stay null where no prompt is reached: without select, the choice of a timer
  // doesn't touch it.
  TimerSeams seams(ui::LineReader* input = nullptr) {
    TimerSeams s;
    s.clock = &clock_;
    s.input = input;
    // Throwing keeps the rule that exit must not return, and it unwinds through the caller up to
    // the test's own handler.
    s.exit = [](int status) { throw Exited{status}; };
    // A factory rather than a value, because each set of seams owns its output through a
    // unique_ptr and a test may build several timers.
    s.announce = [] {
      AnnounceSeams a;
      a.output = std::make_unique<SilentOutput>();
      return a;
    };
    s.status_path = (dir_ / "status.json").string();
    return s;
  }

  // Members are destroyed in reverse order, so with dir_ declared first the fixture lets go of db_
  // before the directory object is destroyed.
  pomly::testing::ScopedTempDir dir_;
  log::ScopedCapture log_;
  // Later than every paused time used below, the latest being 19:10, so a resume falls after the
  // pause.
  pomly::testing::FakeClock clock_{at(19, 30, 0)};
  std::ostringstream out_;
  std::shared_ptr<store::DB> db_;
};

TEST_F(PausedTest, ListsLatestPausedFirstKeepingStoreOrderForTies) {
  // Keys 09:00, 10:00, 11:00; the 09:00 and 11:00 timers were paused at the
  // same moment, so they keep the store's order (newest key first).
  const models::Session s9 = workSession(at(9, 0, 0), minutes(5), false);
  const models::Session s10 = workSession(at(10, 0, 0), minutes(5), false);
  const models::Session s11 = workSession(at(11, 0, 0), minutes(5), false);
  seed({s9, s10, s11}, {timerRecord(at(9, 0, 0), at(12, 0, 0), s9.start_time, 1),
                        timerRecord(at(10, 0, 0), at(13, 0, 0), s10.start_time, 1),
                        timerRecord(at(11, 0, 0), at(12, 0, 0), s11.start_time, 1)});
  const std::vector<PausedTimer> got = getTimerSessions(*db_);
  ASSERT_EQ(got.size(), 3u);
  // The paused times are 13:00 for key 10 and 12:00 for keys 11 and 9, which gives 10, 11, 9.
  EXPECT_EQ(got[0].timer.start_time.Hour(), 10);
  EXPECT_EQ(got[1].timer.start_time.Hour(), 11);
  EXPECT_EQ(got[2].timer.start_time.Hour(), 9);
  // Sorting must move a timer together with its session; a session attached to the wrong row would
  // show up here.
  for (const PausedTimer& p : got) {
    ASSERT_TRUE(p.session.has_value());
    EXPECT_TRUE(p.session->start_time.Equal(p.timer.session_key));
  }
}

TEST_F(PausedTest, NoTimersIsTheStoresError) {
  EXPECT_ERROR(getTimerSessions(*db_), store::kErrNoPausedTimers);
  Typed in("1\n");
  EXPECT_ERROR(Delete(*db_, in.reader, clock_), store::kErrNoPausedTimers);
  EXPECT_ERROR(Recover(db_, {}, seams()), store::kErrNoPausedTimers);
  // The listing fails before a table is drawn or a question asked, so the answer waiting in the
  // input makes no difference.
  EXPECT_EQ(out_.str(), "");
}

TEST_F(PausedTest, TableShowsWhatResumingWouldContinue) {
  models::Timer untagged = timerRecord(at(8, 0, 0), at(8, 30, 0), at(8, 0, 0), 4);
  untagged.opts->tags.reset();
  untagged.opts->long_break_interval = 6;
  // A timer whose session record is gone, and one without settings.
  const models::Timer orphan = timerRecord(at(7, 0, 0), at(7, 10, 0), at(6, 0, 0), 1);
  // This timer points at a session that does exist, the one of 08:00, so the missing settings are
  // the reason shown.
  models::Timer bare = timerRecord(at(6, 0, 0), at(6, 10, 0), at(8, 0, 0), 3);
  bare.opts.reset();
  seed({interrupted(), completed(), workSession(at(8, 0, 0), seconds(0), false)},
       {interruptedTimer(), completedTimer(), untagged, orphan, bare});

  // Rows follow the paused times 18:12, 16:27, 08:30, 07:10 and 06:10. The session that ran 0 s
  // shows its whole 25:00. Without settings there is no interval and there are no tags, so the row
  // reads "3/0" with an empty last cell.
  const ui::Table want = {
      {"#", "DATE PAUSED", "DATE STARTED", "CYCLE", "TAGS"},
      // 1500 s minus 746 whole seconds already run.
      {"1", "Jan 19, 2024 06:12:26 PM", "Jan 19, 2024 05:30:00 PM", "2/4 -> 12:34",
       "maths, reading"},
      {"2", "Jan 19, 2024 04:27:10 PM", "Jan 19, 2024 03:30:00 PM", "2/4 -> completed",
       "maths, reading"},
      {"3", "Jan 19, 2024 08:30:00 AM", "Jan 19, 2024 08:00:00 AM", "4/6 -> 25:00", ""},
      {"4", "Jan 19, 2024 07:10:00 AM", "Jan 19, 2024 07:00:00 AM", "1/4 -> session missing",
       "maths, reading"},
      {"5", "Jan 19, 2024 06:10:00 AM", "Jan 19, 2024 06:00:00 AM", "3/0 -> settings missing", ""},
  };
  const std::vector<PausedTimer> timers = getTimerSessions(*db_);
  EXPECT_EQ(pausedTimersTable(timers, clock_), want);

  // Listing changes nothing in the store.
  EXPECT_EQ(db_->GetSession(kInterruptedStart).timeline.size(), 1u);

  printPausedTimers(timers, clock_);
  EXPECT_EQ(out_.str(), ui::RenderTable(want));
}

TEST_F(PausedTest, SelectAnswers) {
  std::vector<PausedTimer> five = seedFive();
  struct Case {
    std::string typed;
    std::optional<size_t> want;  // index chosen
    std::string error;           // or this error
  };
  // A valid answer n gives index n - 1, so "2" gives 1. Blanks around the number are ignored, but
  // one inside it makes the whole answer a syntax error. With five timers, 0 and 6 are the nearest
  // numbers outside the range. Twenty nines are well formed but exceed 64 bits, which is a
  // different error from bad syntax.
  const Case cases[] = {
      {"2\n", 1, ""},
      {"  5 \n", 4, ""},
      {"+1\n", 0, ""},
      {"3", 2, ""},  // last line without a line break
      {"0\n", std::nullopt, "0 is not associated with a session"},
      {"6\n", std::nullopt, "6 is not associated with a session"},
      {"-2\n", std::nullopt, "-2 is not associated with a session"},
      {"two\n", std::nullopt, "parsing \"two\": invalid syntax"},
      {"2 3\n", std::nullopt, "parsing \"2 3\": invalid syntax"},
      {"99999999999999999999\n", std::nullopt,
       "parsing \"99999999999999999999\": value out of range"},
      {"", std::nullopt, std::string(kErrInputEnded)},
  };
  // None of these answers may reach the exit call. Even the empty text isn't an empty answer: no
  // line can be read from it, so the function throws instead.
  const std::function<void(int)> no_exit = [](int) { FAIL() << "exit called"; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Typed in(c.typed);
    // Drops the prompt of the previous case, so the check at the end of the loop sees exactly one.
    out_.str("");
    if (c.want) {
      EXPECT_EQ(selectPausedTimer(five, in.reader, no_exit), *c.want);
    } else {
      EXPECT_ERROR(selectPausedTimer(five, in.reader, no_exit), c.error);
    }
    EXPECT_EQ(out_.str(), "\x1b[sType a number and press ENTER: ");
  }
}

TEST_F(PausedTest, EmptySelectAnswerExitsWithZero) {
  std::vector<PausedTimer> five = seedFive();
  // A line of blanks and a tab counts as empty, just like a bare line break.
  for (const std::string typed : {"\n", "   \t\n"}) {
    Typed in(typed);
    try {
      (void)selectPausedTimer(five, in.reader, [](int status) { throw Exited{status}; });
      ADD_FAILURE() << "no exit";
    } catch (const Exited& e) {
      EXPECT_EQ(e.status, 0);
    }
  }
}

TEST_F(PausedTest, DeleteAnswers) {
  struct Case {
    std::string typed;
    std::vector<int> left;  // start hours of the timers left (keys 11..15)
    std::string error;
  };
  // "2, 3" removes only row 2, key 14, because the blank inside the answer stays with its part.
  // "1,0,x" removes row 1, then 0 clears the rest and the x is not looked at. In "-1,6,a,,1" the
  // first four parts are skipped and only row 1, key 15, goes. Naming a row twice is no error. A
  // lone comma isn't an empty answer, so it deletes nothing and raises nothing.
  const Case cases[] = {
      // Rows 2 and 3 are the timers paused at 18:04 and 18:03 (keys 14, 13).
      {"2,3\n", {15, 12, 11}, ""},
      {" 2,3 \n", {15, 12, 11}, ""},
      {"2, 3\n", {15, 13, 12, 11}, ""},  // " 3" is no number
      {"0\n", {}, ""},
      {"1,0,x\n", {}, ""},
      {"7\n", {15, 14, 13, 12, 11}, ""},
      {",\n", {15, 14, 13, 12, 11}, ""},
      {"-1,6,a,,1\n", {14, 13, 12, 11}, ""},
      {"5,5\n", {15, 14, 13, 12}, ""},
      {"\n", {15, 14, 13, 12, 11}, std::string(kErrDeleteInput)},
      {"", {15, 14, 13, 12, 11}, std::string(kErrInputEnded)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    db_->DeleteAllTimers();
    // Row numbers refer to this list, read before anything is deleted, so removing row 2 doesn't
    // change which timer 3 means.
    const std::vector<PausedTimer> five = seedFive();
    Typed in(c.typed);
    out_.str("");
    if (c.error.empty()) {
      selectAndDeleteTimers(*db_, five, in.reader);
    } else {
      EXPECT_ERROR(selectAndDeleteTimers(*db_, five, in.reader), c.error);
    }
    EXPECT_EQ(out_.str(), "\x1b[sSelect the timers to delete and press ENTER: ");
    EXPECT_EQ(timersLeft(), c.left);
    // Sessions are never deleted with their timers.
    EXPECT_EQ(db_->GetSessions(at(0, 0, 0), at(23, 0, 0), {}).size(), 5u);
  }
}

TEST_F(PausedTest, DeleteListsThenAsks) {
  seed({interrupted(), completed()}, {interruptedTimer(), completedTimer()});
  // Rendered before Delete runs, because afterwards the store has one row fewer than the table the
  // user was shown.
  const std::string table = ui::RenderTable(pausedTimersTable(getTimerSessions(*db_), clock_));
  Typed in("2\n");
  Delete(*db_, in.reader, clock_);
  EXPECT_EQ(out_.str(), table + "\x1b[sSelect the timers to delete and press ENTER: ");
  // Row 2 is the timer paused at 16:27, so the one started at 17:30 stays.
  EXPECT_EQ(timersLeft(), std::vector<int>{17});
}

TEST(OverrideOptsOnResumeTest, OnlyTheResumeFlagsChangeStoredSettings) {
  models::TimerConfig stored = storedConfig();
  // These values differ from what the flags below ask for, so a setting changed by mistake can't
  // pass for the stored one.
  stored.ambient_sound = "rain";
  stored.session_cmd = "echo stored";
  stored.strict = false;
  stored.play_sound_on_break = false;
  struct Case {
    std::string name;
    config::OverrideFlags flags;
    std::function<void(models::TimerConfig&)> change;  // what the flags do to stored
  };
  const Case cases[] = {
      {"none", {}, [](models::TimerConfig&) {}},
      {"disable-notification",
       {.disable_notification = true},
       [](models::TimerConfig& c) { c.notify = false; }},
      {"sound off", {.sound = "off"}, [](models::TimerConfig& c) { c.ambient_sound = ""; }},
      {"sound",
       {.sound = "fireplace"},
       [](models::TimerConfig& c) { c.ambient_sound = "fireplace"; }},
      {"break-sound off",
       {.break_sound = "off"},
       [](models::TimerConfig& c) { c.break_sound = ""; }},
      {"work-sound",
       {.work_sound = "/tmp/x.wav"},
       [](models::TimerConfig& c) { c.work_sound = "/tmp/x.wav"; }},
      {"session-cmd",
       {.session_cmd = "echo new"},
       [](models::TimerConfig& c) { c.session_cmd = "echo new"; }},
      // Flags that shape only the current settings leave a resumed timer alone.
      {"others",
       {.tag = "x,y",
        .strict = true,
        .sound_on_break = true,
        .work = "50",
        .short_break = "1",
        .long_break = "2",
        .long_break_interval = 9},
       [](models::TimerConfig&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    models::TimerConfig got = stored;
    overrideOptsOnResume(got, c.flags);
    models::TimerConfig want = stored;
    c.change(want);
    // Comparing the settings as a whole also catches a flag that changes a second field besides
    // its own.
    EXPECT_EQ(got, want);
  }
}

TEST_F(PausedTest, RecoverTakesTheNewestAndContinuesItsSession) {
  // The older timer is written first, so taking the first one stored would pick the wrong record.
  seed({interrupted(), completed()}, {completedTimer(), interruptedTimer()});
  Recovered r = Recover(db_, {}, seams());
  Timer& t = *r.timer;
  // The stored timer, with its own settings.
  EXPECT_TRUE(t.start_time.Equal(at(17, 30, 0)));
  EXPECT_TRUE(t.paused_time.Equal(at(18, 12, 26, 300000000)));
  EXPECT_TRUE(t.session_key.Equal(kInterruptedStart));
  EXPECT_EQ(t.work_cycle, 2);
  EXPECT_EQ(*t.opts, storedConfig());
  // The session goes on from now for what it had left: a second stretch.
  EXPECT_TRUE(r.session.start_time.Equal(kInterruptedStart));
  EXPECT_FALSE(r.session.completed);
  // The first stretch used 746 whole seconds of 1500, which leaves 754 s. The second one therefore
  // runs from 19:30:00 to 19:42:34, and the remainder read at 19:30 is 12:34.
  ASSERT_EQ(r.session.timeline.size(), 2u);
  EXPECT_TRUE(r.session.timeline[1].start_time.Equal(clock_.Now()));
  EXPECT_TRUE(r.session.end_time.Equal(clock_.Now().Add(seconds(754))));
  const Remainder left = r.session.Remaining(clock_);
  EXPECT_EQ(left.m, 12);
  EXPECT_EQ(left.s, 34);
  EXPECT_EQ(out_.str(), "");

  // Its next save rewrites the same timer record.
  clock_.Advance(minutes(1));
  r.session.UpdateEndTime(clock_);
  t.Persist(log::Context(), r.session);
  const std::vector<models::Timer> stored = db_->RetrievePausedTimers();
  // The start time is the record's key and Recover copied it from the store, so the save replaces
  // the old record and the count stays at 2. The paused time moves from 18:12:26.3 to 19:31.
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_TRUE(stored[0].start_time.Equal(at(17, 30, 0)));
  EXPECT_TRUE(stored[0].paused_time.Equal(clock_.Now()));
  EXPECT_EQ(db_->GetSession(kInterruptedStart).timeline.size(), 2u);
}

TEST_F(PausedTest, RecoverWithSelectListsAndTakesTheChosenRow) {
  seed({interrupted(), completed()}, {interruptedTimer(), completedTimer()});
  const std::string table = ui::RenderTable(pausedTimersTable(getTimerSessions(*db_), clock_));
  Typed in("2\n");
  Recovered r = Recover(db_, {.select = true}, seams(&in.reader));
  EXPECT_EQ(out_.str(), table + "\x1b[sType a number and press ENTER: ");
  EXPECT_TRUE(r.timer->start_time.Equal(at(15, 30, 0)));
  // A completed session keeps its stretch and ends at its planned end.
  EXPECT_TRUE(r.session.completed);
  ASSERT_EQ(r.session.timeline.size(), 1u);
  EXPECT_TRUE(r.session.end_time.Equal(kCompletedStart.Add(minutes(25))));

  // The choice comes before the timer is made, so the exit leaves Recover with nothing built.
  Typed empty("\n");
  try {
    (void)Recover(db_, {.select = true}, seams(&empty.reader));
    ADD_FAILURE() << "no exit";
  } catch (const Exited& e) {
    EXPECT_EQ(e.status, 0);
  }
}

TEST_F(PausedTest, TimersThatCantBeResumed) {
  // Newest: a timer whose session is gone; then one without settings; then
  // a sound one.
  const models::Timer orphan = timerRecord(at(19, 0, 0), at(19, 10, 0), at(6, 0, 0), 1);
  // Its paused time of 19:05 puts it between the orphan of 19:10 and the completed timer of 16:27,
  // so both unusable timers are met before the good one.
  models::Timer bare = interruptedTimer();
  bare.start_time = at(18, 30, 0);
  bare.paused_time = at(19, 5, 0);
  bare.opts.reset();
  seed({interrupted(), completed()}, {orphan, bare, completedTimer()});

  Recovered r = Recover(db_, {}, seams());
  EXPECT_TRUE(r.timer->start_time.Equal(at(15, 30, 0)));
  EXPECT_EQ(out_.str(),
            "skipped the paused timer of Jan 19, 2024 07:10:00 PM (session missing); "
            "delete-timer can remove it\n"
            "skipped the paused timer of Jan 19, 2024 07:05:00 PM (settings missing); "
            "delete-timer can remove it\n");

  // With select, a row that can't be resumed is refused under its number in the table; there is no
  // falling back to the next row.
  for (const std::string n : {"1", "2"}) {
    Typed in(n + "\n");
    EXPECT_ERROR(Recover(db_, {.select = true}, seams(&in.reader)),
                 "paused timer " + n +
                     " can't be resumed: " + (n == "1" ? "session missing" : "settings missing"));
  }

  // Removes the one usable timer, so the search runs through the whole list and ends in the error.
  db_->DeleteTimer(completedTimer().start_time);
  EXPECT_ERROR(Recover(db_, {}, seams()), "none of the paused timers can be resumed");
}

TEST_F(PausedTest, AmbientSoundOfTheResumedTimer) {
  models::Timer broken = interruptedTimer();
  broken.opts->ambient_sound = "nosuch";
  // One record serves all three attempts. The flags go into a copy of the settings, so the stored
  // sound is still "nosuch" for the next attempt.
  seed({interrupted()}, {broken});
  // The stored sound is prepared and its failure stops the resume...
  EXPECT_ERROR(Recover(db_, {}, seams()), "open files/nosuch.ogg: file does not exist");
  // ...unless the flag replaces it.
  Recovered off = Recover(db_, {.flags = {.sound = "off"}}, seams());
  // The flag is applied before the timer is made, so the name that can't be opened is already gone
  // when sounds are prepared.
  EXPECT_FALSE(off.timer->announcer().HasAmbientSound());
  EXPECT_EQ(off.timer->opts->ambient_sound, "");
  Recovered rain = Recover(db_, {.flags = {.sound = "rain"}}, seams());
  EXPECT_TRUE(rain.timer->announcer().HasAmbientSound());
  EXPECT_EQ(rain.timer->opts->ambient_sound, "rain");
}

TEST_F(PausedTest, PrepareResumeChoosesTheSessionToRun) {
  struct Case {
    std::string name;
    bool completed;  // resume the timer stopped after work 2/4, else the interrupted one
    bool reset;
    bool same_session;  // the stored session goes on, else a new one from now
    int64_t cycle;
  };
  // Making a new work session raises the cycle, so the completed timer goes from 2 to 3. A reset
  // writes 1 after making its session, which undoes that step. The new session isn't completed, so
  // the later check for a completed session makes no second one and the cycle stays at 1.
  const Case cases[] = {
      {"interrupted", false, false, true, 2},
      {"completed: next work session", true, false, false, 3},
      {"interrupted, reset", false, true, false, 1},
      {"completed, reset", true, true, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, the interrupted timer of the first case would still be there in the second
    // and, being paused later, would be picked instead.
    db_->DeleteAllTimers();
    seed({interrupted(), completed()}, {c.completed ? completedTimer() : interruptedTimer()});
    log::Context ctx;
    Recovered r = PrepareResume(ctx, db_, {.reset = c.reset}, seams());
    EXPECT_EQ(r.timer->work_cycle, c.cycle);
    EXPECT_EQ(r.session.name, models::kWork);
    EXPECT_FALSE(r.session.completed);
    if (c.same_session) {
      EXPECT_TRUE(r.session.start_time.Equal(kInterruptedStart));
    } else {
      EXPECT_TRUE(r.session.start_time.Equal(clock_.Now()));
      EXPECT_TRUE(r.session.end_time.Equal(clock_.Now().Add(minutes(25))));
    }
    std::vector<std::string> keys;
    for (const log::Attr& a : ctx.Attrs()) keys.push_back(a.key);
    // The order is fixed by the code: the timer's key goes in right after recovery, the session's
    // key once the session that will run is settled.
    EXPECT_EQ(keys, (std::vector<std::string>{"timer_key", "session_key"}));
  }
  // The capture spans all four cases: each logs one recovery, and the two with reset log one line
  // more.
  const std::vector<std::string> records = log_.Records();
  auto logged = [&](std::string_view msg) {
    return std::count_if(records.begin(), records.end(), [&](const std::string& r) {
      // The quotes around the message are part of the search, so a longer message that merely
      // contains this text isn't counted.
      return r.find(fmt::format("\"msg\":\"{}\"", msg)) != std::string::npos;
    });
  };
  EXPECT_EQ(logged("paused timer and session recovered successfully"), 4);
  EXPECT_EQ(logged("--reset flag provided: starting new pomodoro cycle"), 2);
}

TEST_F(PausedTest, PrepareResumeRefusesAStrictTimer) {
  models::Timer strict = interruptedTimer();
  strict.opts->strict = true;
  seed({interrupted()}, {strict});
  log::Context ctx;
  EXPECT_ERROR(PrepareResume(ctx, db_, {}, seams()), kErrStrict);
  // Nothing was written.
  EXPECT_TRUE(db_->RetrievePausedTimers()[0].paused_time.Equal(strict.paused_time));
  // The refusal comes after Recover has already given the session a second stretch, but that
  // exists only in memory; the stored session still has one.
  EXPECT_EQ(db_->GetSession(kInterruptedStart).timeline.size(), 1u);
}

}  // namespace
}  // namespace pomly::timer
