/*
 * Drives Session with a FakeClock and compares times as RFC 3339 text. Advance moves the clock's
 * monotonic and wall time together and AdvanceWall the wall time alone, which is how sleep or a
 * changed system clock is played. A typical pass plans an end with SetEndTime, moves the clock,
 * closes the stretch with UpdateEndTime and then checks the sums or what Normalise did. Sessions
 * rebuilt by FromDBModel show the same arithmetic without monotonic readings.
 */
#include "timer/session.h"

#include <gtest/gtest.h>

#include "internal/log/log.h"
#include "internal/testing/fake_clock.h"
#include "internal/testing/test_util.h"

namespace pomly::timer {
namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;
using testing::FakeClock;
using timeutil::Instant;
using timeutil::Zone;

// The day lies before the change to summer time, so Berlin's offset is +01:00 in the expected
// texts. Zone::Local() is evaluated at the call, so at() needs the fixture's zone in force.
Instant at(int h, int m, int s, int64_t ns = 0) {
  return Instant::FromCivil(2024, 3, 10, h, m, s, ns, Zone::Local());
}

std::string text(const Instant& t) { return timeutil::FormatRFC3339Nano(t); }

// A new session as the timer creates one: one stretch from its start.
Session newSession(const Instant& start, timeutil::Duration d) {
  Session s;
  s.start_time = start;
  s.name = std::string(models::kWork);
  s.duration = d;
  // The stretch has no end yet and end_time is still zero, so IsResuming is false and the first
  // SetEndTime takes the branch for new sessions.
  s.timeline = {{start, {}}};
  return s;
}

// The part of a log record after its "pid" member: the record's own
// attributes and those of the context, as written.
std::string attrsOf(const std::string& record) {
  // A record without the expected shape comes back whole, so a failed comparison shows it in full.
  const size_t pid = record.find(R"("pid":)");
  const size_t comma = record.find(',', pid);
  if (pid == std::string::npos || comma == std::string::npos) return record;
  return record.substr(comma + 1);
}

std::string msgOf(const std::string& record) {
  const size_t at = record.find(R"("msg":")");
  if (at == std::string::npos) return "";
  // Seven is the length of the text searched for. The message is read up to the next quote, so it
  // must not contain an escaped one.
  const size_t start = at + 7;
  return record.substr(start, record.find('"', start) - start);
}

// Local times in these tests are written with Berlin's offsets.
class SessionTest : public ::testing::Test {
  testing::ScopedTimeZone tz_{"Europe/Berlin"};
};

TEST_F(SessionTest, NewSessionEndsOneDurationAfterItsStart) {
  // The clock is three minutes past the start: an end of 10:25 rather than 10:28 shows that a new
  // session is planned from start_time, not from now.
  FakeClock clock(at(10, 3, 0));
  Session s = newSession(at(10, 0, 0), minutes(25));
  EXPECT_FALSE(s.IsResuming());
  s.SetEndTime(clock);
  EXPECT_EQ(text(s.end_time), "2024-03-10T10:25:00+01:00");
  ASSERT_EQ(s.timeline.size(), 1u);
  EXPECT_EQ(text(s.timeline[0].start_time), "2024-03-10T10:00:00+01:00");
  EXPECT_EQ(text(s.timeline[0].end_time), "2024-03-10T10:25:00+01:00");
  // The end is set but the session is new, not interrupted.
  EXPECT_TRUE(s.IsResuming());
  s.completed = true;
  EXPECT_FALSE(s.IsResuming());
  // A completed session is planned again from its start; no stretch is added.
  s.SetEndTime(clock);
  EXPECT_EQ(s.timeline.size(), 1u);
  EXPECT_EQ(text(s.end_time), "2024-03-10T10:25:00+01:00");
}

TEST_F(SessionTest, ResumedSessionSubtractsWholeSecondsAlreadyRun) {
  models::Session stored;
  stored.start_time = at(9, 0, 0);
  stored.end_time = at(9, 10, 42, 700000000);
  stored.name = std::string(models::kWork);
  stored.duration = minutes(25);
  stored.timeline = {{at(9, 0, 0), at(9, 10, 42, 700000000)}};
  Session s = FromDBModel(stored);
  ASSERT_TRUE(s.IsResuming());
  EXPECT_DOUBLE_EQ(s.ElapsedTimeInSeconds(), 642.7);

  FakeClock clock(at(14, 0, 0));
  // This leaves 858 s, or 14 min 18 s; taking off the full 642.7 s would end the session at
  // 14:14:17.3.
  s.SetEndTime(clock);
  // 25 min minus 642 whole seconds.
  EXPECT_EQ(text(s.end_time), "2024-03-10T14:14:18+01:00");
  ASSERT_EQ(s.timeline.size(), 2u);
  EXPECT_EQ(text(s.timeline[1].start_time), "2024-03-10T14:00:00+01:00");
  EXPECT_EQ(text(s.timeline[1].end_time), "2024-03-10T14:14:18+01:00");
  // The new stretch carries the clock's monotonic reading, the old one none.
  EXPECT_TRUE(s.timeline[1].start_time.has_monotonic());
  EXPECT_TRUE(s.end_time.has_monotonic());
  EXPECT_FALSE(s.timeline[0].end_time.has_monotonic());
}

TEST_F(SessionTest, RemainingRoundsToWholeSecondsAndNeverGoesNegative) {
  struct Case {
    timeutil::Duration until_end;
    int64_t t, m, s;
  };
  // Rounding decides the edges: 59.5 s becomes a full minute, while 3599.499 s stays at 59:59.
  // Ninety minutes stay m = 90, as there is no hour field.
  const Case cases[] = {
      {milliseconds(59500), 60, 1, 0},                                // shown as 01:00
      {milliseconds(400), 0, 0, 0},    {milliseconds(500), 1, 0, 1},  // halves away from zero
      {milliseconds(-400), 0, 0, 0},   {minutes(-2), 0, 0, 0},  // two minutes after the planned end
      {minutes(90), 5400, 90, 0},      {seconds(3599) + milliseconds(499), 3599, 59, 59},
      {seconds(61), 61, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.until_end.count());
    FakeClock clock(at(12, 0, 0));
    Session s = newSession(at(12, 0, 0), c.until_end);
    s.end_time = clock.Now().Add(c.until_end);
    const Remainder r = s.Remaining(clock);
    EXPECT_EQ(r.t, c.t);
    EXPECT_EQ(r.m, c.m);
    EXPECT_EQ(r.s, c.s);
  }
}

TEST_F(SessionTest, RemainingFollowsTheMonotonicClockWhenTheWallClockJumps) {
  FakeClock clock(at(12, 0, 0));
  Session s = newSession(clock.Now(), minutes(25));
  s.SetEndTime(clock);
  clock.Advance(minutes(5));
  clock.AdvanceWall(std::chrono::hours(1));  // the system clock was set
  // The wall clock says 13:05, past the planned 12:25, yet five monotonic minutes have gone and 20
  // remain.
  EXPECT_EQ(s.Remaining(clock).t, 20 * 60);

  // An end read back from a file has no monotonic reading: wall time rules.
  Session stored = FromDBModel(s.ToDBModel());
  // Now 13:05 is measured against 12:25, and the negative rest is clamped to 0.
  EXPECT_EQ(stored.Remaining(clock).t, 0);
}

TEST_F(SessionTest, ElapsedSumsMonotonicTimeAndRealElapsedSumsWallTime) {
  FakeClock clock(at(12, 0, 0));
  Session s = newSession(clock.Now(), minutes(25));
  s.SetEndTime(clock);
  clock.Advance(seconds(100));
  clock.AdvanceWall(seconds(600));  // the machine slept for ten minutes
  clock.Advance(milliseconds(2500));
  s.UpdateEndTime(clock);
  // Wall time is 100 + 600 + 2.5 = 702.5 s, or 11 min 42.5 s past noon; the monotonic clock saw
  // 102.5 s of it.
  EXPECT_EQ(text(s.end_time), "2024-03-10T12:11:42.5+01:00");
  EXPECT_TRUE(s.timeline.back().end_time.Equal(s.end_time));
  EXPECT_DOUBLE_EQ(s.ElapsedTimeInSeconds(), 102.5);
  EXPECT_DOUBLE_EQ(s.RealElapsedTimeInSeconds(), 702.5);

  // A second stretch adds to both sums.
  s.SetEndTime(clock);
  // SetEndTime took the interrupted session as resuming and added a planned stretch; UpdateEndTime
  // cuts that to the 10 s run, giving 112.5 and 712.5.
  clock.Advance(seconds(10));
  s.UpdateEndTime(clock);
  ASSERT_EQ(s.timeline.size(), 2u);
  EXPECT_DOUBLE_EQ(s.ElapsedTimeInSeconds(), 112.5);
  EXPECT_DOUBLE_EQ(s.RealElapsedTimeInSeconds(), 712.5);
}

TEST_F(SessionTest, NormaliseEndsACompletedSessionWhatItsEarlierStretchesLeft) {
  log::ScopedCapture capture;
  Session s = newSession(at(10, 0, 0), minutes(25));
  // The stretches last 600 s and 903 s, three more than the planned 1500 s. Normalise keeps the
  // first and gives the second 1500 - 600 = 900 s, so it ends at 11:15:00.
  s.timeline = {{at(10, 0, 0), at(10, 10, 0)}, {at(11, 0, 0), at(11, 15, 3)}};
  s.end_time = at(11, 15, 3);
  s.completed = true;
  const log::Context ctx = log::With(log::Context(), "timer_key", at(9, 0, 0));
  s.Normalise(ctx);
  EXPECT_EQ(text(s.end_time), "2024-03-10T11:15:00+01:00");
  EXPECT_EQ(text(s.timeline[1].end_time), "2024-03-10T11:15:00+01:00");
  EXPECT_EQ(text(s.timeline[0].end_time), "2024-03-10T10:10:00+01:00");

  const auto records = capture.Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(msgOf(records[0]), "session duration timings");
  // This record is written before the correction, so it shows the end as found, 11:15:03, and 1500
  // - 1503 = -3 seconds left.
  EXPECT_EQ(attrsOf(records[0]),
            R"("monotonic_elapsed":1503,"real_elapsed":1503,"session_duration_secs":1500,)"
            R"("seconds_left":-3,"session_completed":true,"session_timeline":[)"
            R"({"start_time":"2024-03-10T10:00:00+01:00","end_time":"2024-03-10T10:10:00+01:00"},)"
            R"({"start_time":"2024-03-10T11:00:00+01:00","end_time":"2024-03-10T11:15:03+01:00"}],)"
            R"("timer_key":"2024-03-10T09:00:00+01:00"})"
            "\n");
  EXPECT_EQ(msgOf(records[1]), "normalizing completed session end time");
  EXPECT_EQ(attrsOf(records[1]),
            R"("end_time":"2024-03-10T11:15:00+01:00","timer_key":"2024-03-10T09:00:00+01:00"})"
            "\n");
}

TEST_F(SessionTest, NormaliseEndsACompletedSingleStretchExactlyOneDurationAfterItsStart) {
  log::ScopedCapture capture;
  // Counted down in this run, with a late last tick and a sleep in between.
  FakeClock clock(at(10, 0, 0, 250000000));
  Session s = newSession(clock.Now(), minutes(25));
  s.SetEndTime(clock);
  // The monotonic clock runs 1200 + 300.43 = 1500.43 s and the wall clock 420 s more. Neither
  // matters: with no earlier stretch the end is the start plus 1500 s, fraction of the start
  // included.
  clock.Advance(minutes(20));
  clock.AdvanceWall(minutes(7));
  clock.Advance(seconds(300) + milliseconds(430));
  s.UpdateEndTime(clock);
  s.completed = true;
  s.Normalise(log::Context());
  EXPECT_EQ(text(s.end_time), "2024-03-10T10:25:00.25+01:00");
  EXPECT_EQ(text(s.timeline[0].end_time), "2024-03-10T10:25:00.25+01:00");
}

TEST_F(SessionTest, NormaliseTakesSleptTimeOutOfAnInterruptedSession) {
  struct Case {
    timeutil::Duration slept;
    bool moves;
  };
  // The limit is strict: 1.001 s moves the end, 1 s does not. Once it is passed the whole
  // difference is taken off, not just the part above a second.
  const Case cases[] = {
      {milliseconds(600400), true},
      {milliseconds(1001), true},
      {seconds(1), false},  // exactly one second is left alone
      {milliseconds(0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slept.count());
    log::ScopedCapture capture;
    FakeClock clock(at(10, 0, 0));
    Session s = newSession(clock.Now(), minutes(25));
    s.SetEndTime(clock);
    clock.Advance(minutes(3));
    // Wall time alone grows here, so the two sums differ by the slept time.
    clock.AdvanceWall(c.slept);
    clock.Advance(minutes(2));
    s.UpdateEndTime(clock);
    const Instant before = s.end_time;
    s.Normalise(log::Context());
    // The difference goes through seconds as a double, so it may come out a
    // nanosecond short.
    const int64_t moved = before.StripMonotonic().Sub(s.end_time.StripMonotonic()).count();
    EXPECT_NEAR(moved, c.moves ? c.slept.count() : 0, 1);
    EXPECT_EQ(text(s.timeline.back().end_time), text(s.end_time));
    const auto records = capture.Records();
    ASSERT_EQ(records.size(), c.moves ? 2u : 1u);
    if (c.moves) {
      EXPECT_EQ(msgOf(records[1]),
                "normalizing interrupted session end time due to difference in monotonic and "
                "real timings");
      // The number is left out of the comparison, since the subtraction of doubles may not give
      // the slept time exactly.
      EXPECT_NE(attrsOf(records[1])
                    .find(R"("end_time":")" + text(s.end_time) + R"(","timing_diff_secs":)"),
                std::string::npos)
          << records[1];
    }
  }
}

TEST_F(SessionTest, NormaliseLeavesStoredStretchesAlone) {
  // Stretches rebuilt from the store have no monotonic readings, so the two
  // sums agree whatever the wall clock did.
  log::ScopedCapture capture;
  models::Session stored;
  stored.start_time = at(10, 0, 0);
  // The stretch ran 2400 s against 1500 s planned. An interrupted session is not cut to its
  // duration, so the end stays at 10:40.
  stored.end_time = at(10, 40, 0);
  stored.duration = minutes(25);
  stored.timeline = {{at(10, 0, 0), at(10, 40, 0)}};
  Session s = FromDBModel(stored);
  s.Normalise(log::Context());
  EXPECT_EQ(text(s.end_time), "2024-03-10T10:40:00+01:00");
  ASSERT_EQ(capture.Records().size(), 1u);
  EXPECT_NE(
      attrsOf(capture.Records()[0])
          .find(R"("monotonic_elapsed":2400,"real_elapsed":2400,"session_duration_secs":1500,)"
                R"("seconds_left":-900,"session_completed":false,)"),
      std::string::npos)
      << capture.Records()[0];
}

TEST_F(SessionTest, StoredRecordMapsFieldByFieldBothWays) {
  // Five nanoseconds show that the fraction survives the record to its last digit.
  FakeClock clock(at(10, 0, 0, 5));
  Session s = newSession(clock.Now(), minutes(25));
  s.tags = std::vector<std::string>{"a&b"};
  s.SetEndTime(clock);
  clock.Advance(minutes(3));
  s.UpdateEndTime(clock);
  // Resumed at 10:03 with 1500 - 180 = 1320 s left, so the end is 10:25 again and the second
  // stretch begins where the first stopped.
  s.SetEndTime(clock);

  const models::Session stored = s.ToDBModel();
  // The store's encoder escapes the ampersand, unlike the log form, and writes the duration in
  // nanoseconds.
  EXPECT_EQ(models::EncodeSession(stored),
            R"({"start_time":"2024-03-10T10:00:00.000000005+01:00",)"
            R"("end_time":"2024-03-10T10:25:00.000000005+01:00","name":"Work session",)"
            R"("tags":["a\u0026b"],"timeline":[)"
            R"({"start_time":"2024-03-10T10:00:00.000000005+01:00",)"
            R"("end_time":"2024-03-10T10:03:00.000000005+01:00"},)"
            R"({"start_time":"2024-03-10T10:03:00.000000005+01:00",)"
            R"("end_time":"2024-03-10T10:25:00.000000005+01:00"}],)"
            R"("duration":1500000000000,"completed":false})");
  const Session back = FromDBModel(stored);
  EXPECT_EQ(models::EncodeSession(back.ToDBModel()), models::EncodeSession(stored));
  EXPECT_FALSE(back.end_time.has_monotonic());
  EXPECT_FALSE(back.timeline[1].start_time.has_monotonic());
  EXPECT_TRUE(s.timeline[1].start_time.has_monotonic());
}

TEST_F(SessionTest, LogFormsLeaveHtmlCharactersAlone) {
  log::ScopedCapture capture;
  Session s = newSession(at(10, 0, 0), minutes(1));
  s.tags = std::vector<std::string>{"a&b"};
  // The empty list is logged as null, and the end that was not set as the zero instant in year 1.
  s.timeline.clear();
  log::Info("created new session",
            {{"session", s.LogValue()}, {"remainder", Remainder{61, 1, 1}.LogValue()}});
  ASSERT_EQ(capture.Records().size(), 1u);
  EXPECT_EQ(attrsOf(capture.Records()[0]),
            R"("session":{"start_time":"2024-03-10T10:00:00+01:00",)"
            R"("end_time":"0001-01-01T00:00:00Z","name":"Work session","tags":["a&b"],)"
            R"("timeline":null,"duration":60000000000,"completed":false},)"
            R"("remainder":{"T":61,"M":1,"S":1}})"
            "\n");
}

// A stored record without stretches is damage, not a crash: the operations
// that need a last stretch make one from the session's start.
TEST_F(SessionTest, SessionWithoutStretchesGainsOneWhenItsEndIsSet) {
  log::ScopedCapture capture;
  models::Session stored;
  stored.start_time = at(9, 0, 0);
  stored.end_time = at(9, 5, 0);
  stored.duration = minutes(25);
  // This makes IsResuming false although the end is set; otherwise SetEndTime would add a stretch
  // from now and Normalise would compare the two clocks.
  stored.completed = true;

  Session completed = FromDBModel(stored);
  // The added stretch is 09:00 to 09:05, from the stored fields; with nothing before it, its end
  // moves to the full 25 minutes after its start.
  completed.Normalise(log::Context());
  ASSERT_EQ(completed.timeline.size(), 1u);
  EXPECT_EQ(text(completed.end_time), "2024-03-10T09:25:00+01:00");
  EXPECT_EQ(text(completed.timeline[0].start_time), "2024-03-10T09:00:00+01:00");

  FakeClock clock(at(9, 7, 0));
  Session snapshot = FromDBModel(stored);
  // The added stretch starts at the stored 09:00, not at the clock's 09:07.
  snapshot.UpdateEndTime(clock);
  ASSERT_EQ(snapshot.timeline.size(), 1u);
  EXPECT_EQ(text(snapshot.timeline[0].end_time), "2024-03-10T09:07:00+01:00");

  Session planned = FromDBModel(stored);
  // Planned from the start, the end is 09:25, not 09:07 plus 25 minutes.
  planned.SetEndTime(clock);
  ASSERT_EQ(planned.timeline.size(), 1u);
  EXPECT_EQ(text(planned.timeline[0].end_time), "2024-03-10T09:25:00+01:00");
}

}  // namespace
}  // namespace pomly::timer
