/*
 * Pins the stored JSON of sessions and timers, byte for byte, and what the decoders accept beyond
 * it. Sample values are encoded and compared with fixed texts, then the texts are decoded and
 * compared with the values. Further tests feed in reordered, partial and damaged records to
 * separate what reads as an empty value from what throws kCorrupt. The exact bytes matter outside
 * these tests too, as ScanSessionRecord reads in place only what EncodeSession would write.
 */
#include "internal/models/session.h"

#include <gtest/gtest.h>

#include "internal/models/test_fixtures.h"
#include "internal/models/timer.h"
#include "internal/testing/fake_clock.h"
#include "internal/testing/test_util.h"

namespace pomly::models {
namespace {

using testing::local;
using testing::sample;
using timeutil::Instant;
using timeutil::Zone;

// TimerRecordTest is another name for this class, so gtest reports two suites that share one
// fixture. The expected texts rely on its local zone being +01:00 in March.
class SessionRecordTest : public testing::BerlinTest {};
using TimerRecordTest = SessionRecordTest;

// The duration is a stored value, not a sum: the two stretches last 600 and 900.376543211 seconds,
// while the record says 1500.
constexpr std::string_view kSampleJson =
    R"({"start_time":"2024-03-10T10:00:00+01:00","end_time":"2024-03-10T11:15:00.5+01:00",)"
    R"("name":"Work session","tags":["maths","r\u0026d \u003c1\u003e"],)"
    R"("timeline":[{"start_time":"2024-03-10T10:00:00+01:00","end_time":"2024-03-10T10:10:00+01:00"},)"
    R"({"start_time":"2024-03-10T11:00:00.123456789+01:00","end_time":"2024-03-10T11:15:00.5+01:00"}],)"
    R"("duration":1500000000000,"completed":true})";

// The stored forms compared field by field; instants by their exact text,
// which carries the zone offset as well as the time.
void expectSame(const Session& a, const Session& b) {
  // Covers the name, duration, completed flag and stretch contents, which have no check of their
  // own below.
  EXPECT_EQ(EncodeSession(a), EncodeSession(b));
  EXPECT_EQ(FormatRFC3339Nano(a.start_time), FormatRFC3339Nano(b.start_time));
  EXPECT_EQ(a.tags, b.tags);
  EXPECT_EQ(a.timeline.size(), b.timeline.size());
}

TEST_F(SessionRecordTest, EncodesByteExactAndReadsBack) {
  // A change in member order, escaping or fraction digits fails here, even if the record would
  // still decode to the same session.
  EXPECT_EQ(EncodeSession(sample()), kSampleJson);
  const Session back = DecodeSession(kSampleJson);
  expectSame(back, sample());
  EXPECT_EQ(back.name, "Work session");
  EXPECT_EQ(back.duration, std::chrono::minutes(25));
  EXPECT_TRUE(back.completed);
  ASSERT_EQ(back.timeline.size(), 2u);
  EXPECT_TRUE(back.timeline[1].start_time.Equal(local(11, 0, 0, 123456789)));
  // The text holds wall time only, so an instant read from it can't carry a monotonic reading.
  EXPECT_FALSE(back.start_time.has_monotonic());
}

TEST_F(SessionRecordTest, EmptyRecordHasEveryMemberWithZeroTimes) {
  // Zero times are written out as year 1 in UTC rather than left out, and the missing tag list
  // becomes null.
  EXPECT_EQ(EncodeSession(Session{}),
            R"({"start_time":"0001-01-01T00:00:00Z","end_time":"0001-01-01T00:00:00Z",)"
            R"("name":"","tags":null,"timeline":null,"duration":0,"completed":false})");
  const Session back = DecodeSession(EncodeSession(Session{}));
  EXPECT_TRUE(back.start_time.IsZero());
  EXPECT_TRUE(back.end_time.IsZero());
  EXPECT_FALSE(back.tags.has_value());
}

// Stored texts come back unchanged: each time keeps the offset it was written
// with (local winter and summer time, UTC, a foreign zone), fractions keep
// their digits, and tags keep "no list" apart from an empty list.
TEST_F(SessionRecordTest, StoredTextsRoundTripUnchanged) {
  // In the last text 02:30 occurs twice that night as the clocks go back: +01:00 is 01:30 UTC and
  // +02:00 is 00:30 UTC, so the start lies an hour after the end and must still be kept. The same
  // text holds a repeated tag and the largest int64 duration. The first two set an empty tag list
  // against null.
  const std::string_view cases[] = {
      R"({"start_time":"2024-07-01T09:00:00+02:00","end_time":"2024-07-01T09:25:00Z",)"
      R"("name":"Work session","tags":[],"timeline":null,"duration":1,"completed":false})",
      R"({"start_time":"2024-03-10T08:00:00.000000001Z","end_time":"2024-03-10T13:30:00.12+05:30",)"
      R"("name":"Long break","tags":null,"timeline":[{"start_time":"2024-03-10T08:00:00.000000001Z",)"
      R"("end_time":"0001-01-01T00:00:00Z"}],"duration":-5,"completed":true})",
      R"({"start_time":"2023-10-29T02:30:00+01:00","end_time":"2023-10-29T02:30:00+02:00",)"
      R"("name":"\u2028\u2029 \u0026 \"q\"","tags":["a","a"],"timeline":null,)"
      R"("duration":9223372036854775807,"completed":false})",
  };
  for (std::string_view text : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(EncodeSession(DecodeSession(text)), text);
  }
}

TEST_F(SessionRecordTest, ReadsMembersInAnyOrderAndToleratesUnknownMissingAndNull) {
  // Unknown members are skipped with their nested values, both at the top level and inside a
  // stretch.
  const Session s = DecodeSession(
      R"( { "completed" : true , "extra" : {"x":[1,2,{}]}, "duration": 25,)"
      R"( "name": null, "timeline": [ {"end_time":"2024-03-10T10:25:00+01:00", "zzz": 1} ],)"
      R"( "start_time": "2024-03-10T10:00:00+01:00", "tags": null } )");
  EXPECT_TRUE(s.completed);
  // The number counts nanoseconds, so 25 is not 25 minutes.
  EXPECT_EQ(s.duration.count(), 25);
  EXPECT_EQ(s.name, "");
  // The only end_time in the text belongs to the stretch and must not reach the session.
  EXPECT_TRUE(s.end_time.IsZero());
  ASSERT_EQ(s.timeline.size(), 1u);
  EXPECT_TRUE(s.timeline[0].start_time.IsZero());
  EXPECT_EQ(FormatRFC3339Nano(s.timeline[0].end_time), "2024-03-10T10:25:00+01:00");
  EXPECT_EQ(FormatRFC3339Nano(s.start_time), "2024-03-10T10:00:00+01:00");

  // An empty timeline is written as null, however it was read.
  EXPECT_EQ(EncodeSession(DecodeSession(R"({"timeline":[]})")),
            EncodeSession(DecodeSession(R"({"timeline":null})")));
  // A bare null reads as an empty session, while an empty text is an error in the next test.
  EXPECT_EQ(EncodeSession(DecodeSession("null")), EncodeSession(Session{}));
}

TEST_F(SessionRecordTest, DamagedRecordsAreErrors) {
  struct Case {
    std::string_view text;
    std::string_view error;
  };
  // An empty error means that only the code kCorrupt is checked and the wording is left open. The
  // rows cover wrong types, unreadable times, one of them with month 13 inside a stretch, an
  // object that is never closed, a wrong top-level type and an empty text.
  const Case cases[] = {
      {R"({"duration":"25"})", R"(member "duration": expected an integer, found a string)"},
      {R"({"completed":1})", R"(member "completed": expected a boolean, found a number)"},
      {R"({"tags":"maths"})", R"(member "tags": expected an array, found a string)"},
      {R"({"start_time":"yesterday"})", ""},
      {R"({"start_time":""})", ""},
      {R"({"start_time":12})", R"(member "start_time": expected a string, found a number)"},
      {R"({"timeline":[{"end_time":"2024-13-01T00:00:00Z"}]})", ""},
      {R"({"timeline":{}})", R"(member "timeline": expected an array, found an object)"},
      {R"({"name":"x")", ""},
      {R"([1])", "expected an object, found an array"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      (void)DecodeSession(c.text);
      // Reached only if DecodeSession returns. An exception of a type other than Error isn't
      // caught below and fails the test as well.
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.code(), Code::kCorrupt) << e.what();
      if (!c.error.empty()) {
        EXPECT_EQ(std::string(e.what()), c.error);
      }
    }
  }
}

// Settings not assigned here keep their defaults, which kTimerJson shows as empty strings and
// false.
Timer sampleTimer() {
  Timer t;
  TimerConfig opts;
  opts.duration[std::string(kWork)] = std::chrono::minutes(25);
  opts.message[std::string(kWork)] = "go";
  opts.long_break_interval = 4;
  opts.tags = std::vector<std::string>{"x"};
  t.opts = opts;
  // 250000000 nanoseconds are written .25, without the trailing zeros.
  t.paused_time = local(14, 12, 7, 250000000);
  t.start_time = local(9, 0, 0);
  // 14:00 local time becomes 13:00 UTC, so the stored key ends in Z while the other two times keep
  // +01:00.
  t.session_key = local(14, 0, 0).UTC();
  t.work_cycle = 3;
  return t;
}

// Unlike the timer's opts as a whole, a setting left at its default is still written.
constexpr std::string_view kTimerJson =
    R"({"opts":{"duration":{"Work session":1500000000000},"message":{"Work session":"go"},)"
    R"("sound":"","break_sound":"","work_sound":"","path_to_config":"","path_to_db":"",)"
    R"("session_cmd":"","tags":["x"],"long_break_interval":4,"notify":false,)"
    R"("dark_theme":false,"twenty_four_hour_clock":false,"sound_on_break":false,)"
    R"("auto_start_break":false,"auto_start_work":false,"strict":false},)"
    R"("paused_time":"2024-03-10T14:12:07.25+01:00","start_time":"2024-03-10T09:00:00+01:00",)"
    R"("session_key":"2024-03-10T13:00:00Z","work_cycle":3})";

TEST_F(TimerRecordTest, EncodesByteExactAndReadsBack) {
  EXPECT_EQ(EncodeTimer(sampleTimer()), kTimerJson);
  const Timer back = DecodeTimer(kTimerJson);
  EXPECT_EQ(EncodeTimer(back), kTimerJson);
  // Must stop the test when opts is empty, as the next line dereferences it.
  ASSERT_TRUE(back.opts.has_value());
  EXPECT_EQ(*back.opts, *sampleTimer().opts);
  EXPECT_EQ(back.work_cycle, 3);
  // Equal compares the moment, so 13:00 UTC matches 14:00 at +01:00.
  EXPECT_TRUE(back.session_key.Equal(local(14, 0, 0)));
}

TEST_F(TimerRecordTest, NullOrMissingSettingsAndTimesStayEmpty) {
  constexpr std::string_view kEmpty =
      R"({"opts":null,"paused_time":"0001-01-01T00:00:00Z","start_time":"0001-01-01T00:00:00Z",)"
      R"("session_key":"0001-01-01T00:00:00Z","work_cycle":0})";
  EXPECT_EQ(EncodeTimer(Timer{}), kEmpty);
  // The explicit string_view values give the braced list one element type; bare literals would
  // clash with kEmpty. Having kEmpty in the list also checks that the written form reads back to
  // itself.
  for (std::string_view text :
       {std::string_view(R"({})"), std::string_view(R"({"opts":null})"),
        std::string_view(R"({"work_cycle":null,"unknown":[true]})"), kEmpty}) {
    SCOPED_TRACE(text);
    const Timer t = DecodeTimer(text);
    EXPECT_FALSE(t.opts.has_value());
    EXPECT_EQ(EncodeTimer(t), kEmpty);
  }
  // Only null or a missing member means no settings; an empty array is a type error.
  EXPECT_ERROR(DecodeTimer(R"({"opts":[]})"),
               R"(member "opts": expected an object, found an array)");
}

}  // namespace
}  // namespace pomly::models
