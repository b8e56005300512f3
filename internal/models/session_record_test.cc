/*
 * Checks the in-place scanner against the full decoder: a text may be accepted only if
 * DecodeSession reads it and EncodeSession gives the same bytes back. Hand-made sessions cover the
 * accepting side, edited copies of one record cover the refusing side, and random edits look for a
 * wrongly accepted text between the two. The first and third go through
 * expectScanAgreesWithDecode, which decodes, scans and compares the results with their zones. The
 * last test follows ReadSessionRecord through its in-place, rewriting and failing paths with one
 * reused view.
 */
#include "internal/models/session_record.h"

#include <gtest/gtest.h>

#include <random>

#include "internal/models/test_fixtures.h"
#include "internal/testing/fake_clock.h"
#include "internal/testing/test_util.h"

namespace pomly::models {
namespace {

using testing::local;
using testing::sample;
using timeutil::Instant;
using timeutil::Zone;

// ToSession asks the C library for the local offset, so the expected zones hold only under a known
// local zone, here at +01:00 for the March sample.
class SessionRecordScanTest : public testing::BerlinTest {};

void expectSameInstant(const Instant& got, const Instant& want) {
  EXPECT_EQ(got.unix_seconds(), want.unix_seconds());
  EXPECT_EQ(got.nanos(), want.nanos());
  // The encoded text shows only an offset, so a fixed +01:00 and the local zone in winter write
  // the same; comparing the zones tells them apart.
  EXPECT_EQ(got.zone(), want.zone());
}

// Two sessions hold the same, the zones of their instants included.
void expectSameSession(const Session& got, const Session& want) {
  // Name, duration and completed are compared only through this text.
  EXPECT_EQ(EncodeSession(got), EncodeSession(want));
  expectSameInstant(got.start_time, want.start_time);
  expectSameInstant(got.end_time, want.end_time);
  EXPECT_EQ(got.tags, want.tags);
  // Stops this helper before the loop could index past the shorter list.
  ASSERT_EQ(got.timeline.size(), want.timeline.size());
  for (size_t i = 0; i < got.timeline.size(); ++i) {
    expectSameInstant(got.timeline[i].start_time, want.timeline[i].start_time);
    expectSameInstant(got.timeline[i].end_time, want.timeline[i].end_time);
  }
}

// A text the scan accepts must be one DecodeSession reads and EncodeSession
// writes back byte for byte, and the view must hold what DecodeSession reads.
void expectScanAgreesWithDecode(std::string_view text) {
  const Session s = DecodeSession(text);
  EXPECT_EQ(EncodeSession(s), text);
  SessionRecordView view;
  ASSERT_TRUE(ScanSessionRecord(text, view));
  EXPECT_EQ(view.text, text);
  EXPECT_TRUE(view.end_time.Moment().Equal(s.end_time));
  EXPECT_EQ(DecodeWrittenTags(view.tags), s.tags);
  expectSameSession(ToSession(view), s);
}

TEST_F(SessionRecordScanTest, ReadsTheWrittenFormInPlace) {
  Session odd = sample();
  // The offset is -19800 seconds, written -05:30, and the single nanosecond needs all nine
  // fraction digits.
  odd.start_time = Instant::FromCivil(1, 1, 1, 0, 0, 0, 1, Zone::Fixed(-(5 * 3600 + 1800)));
  odd.end_time = local(11, 0, 0).UTC();
  // Mixes characters the writer escapes, such as the quote and U+2028, with text beyond ASCII, so
  // the view's name must be unescaped correctly by ToSession.
  odd.name = "\u2028 \x01\x7f \"q\" \\ caf\u00e9 \U0001F552";
  odd.tags = std::vector<std::string>{"", "<&>", "\t\n\r"};
  odd.duration = std::chrono::nanoseconds(-123456789012345678);
  Session no_tags = sample();
  // An empty tag list is written [], unlike an empty timeline, and takes the scanner's branch
  // where "]" follows "[" at once.
  no_tags.tags = std::vector<std::string>{};
  Session longest = sample();
  // The lowest int64 has no positive counterpart, so reading the digits first and negating
  // afterwards would overflow.
  longest.duration = std::chrono::nanoseconds(INT64_MIN);
  // Summer time's offset in winter: a fixed offset, not the local zone.
  Session foreign = sample();
  foreign.start_time = local(10, 0, 0).In(Zone::Fixed(7200));
  for (const Session& s : {sample(), Session{}, odd, no_tags, longest, foreign}) {
    SCOPED_TRACE(EncodeSession(s));
    expectScanAgreesWithDecode(EncodeSession(s));
  }
  const std::string written = EncodeSession(sample());
  SessionRecordView view;
  ASSERT_TRUE(ScanSessionRecord(written, view));
  EXPECT_EQ(FormatRFC3339Nano(view.end_time.ToInstant()), "2024-03-10T11:15:00.5+01:00");
  EXPECT_EQ(view.name, R"("Work session")");
  // The view keeps the escapes as stored; only DecodeWrittenTags turns them into characters.
  EXPECT_EQ(view.tags, R"(["maths","r\u0026d \u003c1\u003e"])");
  ASSERT_EQ(view.timeline.size(), 2u);
  EXPECT_EQ(view.timeline[1].start_time.nanos, 123456789);
  EXPECT_EQ(view.duration, 1500000000000);
  EXPECT_TRUE(view.completed);
}

// Each of these readable records changes when it is read and written again
// (or doesn't read at all), so the scan must leave it to DecodeSession.
TEST_F(SessionRecordScanTest, LeavesEveryOtherFormToTheFullReader) {
  struct Case {
    std::string_view from, to;
  };
  // Each row is one departure from the written form. The number rows fail in different ways: "-0"
  // and "01" parse but break the zero rule, "1.5e12" stops after the 1 so the next literal doesn't
  // match, and 9223372036854775808 is one above the int64 maximum, so from_chars reports an error.
  const Case cases[] = {
      {R"({"start_time")", R"({ "start_time")"},
      {R"("completed":true})", R"("completed":true} )"},
      {R"("completed":true})", R"("completed":true,"extra":1})"},
      {R"("duration":1500000000000,"completed":true)",
       R"("completed":true,"duration":1500000000000)"},
      {R"("name":"Work session",)", ""},
      {R"("completed":true)", R"("completed":null)"},
      {"1500000000000", "-0"},
      {"1500000000000", "1.5e12"},
      {"1500000000000", "01"},
      {"1500000000000", "9223372036854775808"},
      {"11:15:00.5+01:00", "11:15:00.50+01:00"},
      {"2024-03-10T10:00:00+01:00", "2024-03-10T09:00:00+00:00"},
      {"2024-03-10T10:00:00+01:00", "2024-03-10t10:00:00+01:00"},
      {"2024-03-10T10:00:00+01:00", "2024-02-30T10:00:00+01:00"},
      {"2024-03-10T10:00:00+01:00", "2024-03-10T10:00:00+24:00"},
      {"2024-03-10T10:00:00+01:00", "2024-03-10T10:00:00.1234567890+01:00"},
      {"Work session", R"(Work\u0020session)"},
      {"Work session", R"(Work\/session)"},
      {"Work session", R"(Work\bsession)"},
      {"Work session", R"(Work\ufffdsession)"},
      {"Work session", "Work\u2028session"},
      {"Work session", "Work\xffsession"},
      {"Work session", "Work\x01session"},
      {R"(r\u0026d)", "r&d"},
      {R"(\u003c1)", R"(\u003C1)"},
      {R"(["maths",)", R"(["maths",null,)"},
      {R"(["maths",)", R"([ "maths",)"},
      {R"("timeline":[{"start_time")", R"("timeline":[{"end_time":null,"start_time")"},
  };
  const std::string written = EncodeSession(sample());
  for (const Case& c : cases) {
    std::string text = written;
    // Finds the first occurrence only, so a time shared with a stretch is changed in the session's
    // own start_time. A row whose text no longer occurs in the sample must fail here rather than
    // test an unedited record.
    const size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, c.from.size(), c.to);
    SCOPED_TRACE(text);
    SessionRecordView view;
    EXPECT_FALSE(ScanSessionRecord(text, view));
    try {
      // Either outcome justifies the refusal: the record decodes but is written differently, or
      // the decoder throws.
      EXPECT_NE(EncodeSession(DecodeSession(text)), text);
    } catch (const Error&) {
      // Damaged: the full reader reports it.
    }
  }
  SessionRecordView view;
  // Differs from the encoding of an empty Session only in "timeline":[], which the decoder would
  // read but the writer gives as null.
  EXPECT_FALSE(ScanSessionRecord(R"({"start_time":"0001-01-01T00:00:00Z","end_time":)"
                                 R"("0001-01-01T00:00:00Z","name":"","tags":null,"timeline":[],)"
                                 R"("duration":0,"completed":false})",
                                 view));
}

// Random damage to written records: whatever the scan still accepts must
// read back and write again unchanged.
TEST_F(SessionRecordScanTest, NeverAcceptsWhatDoesNotRoundTrip) {
  Session tagged = sample();
  tagged.tags = std::vector<std::string>{"caf\u00e9", "\u2029", ""};
  const std::string bases[] = {EncodeSession(sample()), EncodeSession(Session{}),
                               EncodeSession(tagged)};
  constexpr std::string_view kBytes = "0159\"\\u ,:[]{}ZT+-.<&ntfe\xe2\x80\xa8\xc3";
  // The standard fixes this generator's sequence for a given seed, and plain remainders avoid
  // library-dependent distributions, so a failure comes back on each run.
  std::mt19937 rng(20240310);
  int accepted = 0;
  for (int i = 0; i < 30000; ++i) {
    std::string text = bases[i % std::size(bases)];
    for (int edits = 1 + static_cast<int>(rng() % 2); edits > 0; --edits) {
      // The bases are far longer than the two bytes that edits can erase, so the size is never
      // zero here.
      const size_t at = rng() % text.size();
      const char byte = kBytes[rng() % kBytes.size()];
      switch (rng() % 3) {
        case 0:
          text[at] = byte;
          break;
        case 1:
          text.insert(at, 1, byte);
          break;
        default:
          text.erase(at, 1);
      }
    }
    SessionRecordView view;
    // A refusal proves nothing wrong, since refused records still go to the full decoder; only
    // acceptance is checked.
    if (!ScanSessionRecord(text, view)) continue;
    ++accepted;
    SCOPED_TRACE(text);
    expectScanAgreesWithDecode(text);
    // A failed ASSERT in the helper returns from the helper alone, so the loop has to stop itself
    // before it repeats the failure for later texts.
    if (::testing::Test::HasFailure()) break;
  }
  // Some edits keep the form (another digit, another letter in a text).
  EXPECT_GT(accepted, 1000);
}

// A record in another form reads through the full decoder: the view holds
// what the writer makes of it (kept in rewritten), and a damaged record
// fails with the decoder's error.
TEST_F(SessionRecordScanTest, ReadRewritesOtherFormsAndFailsAsTheDecoderDoes) {
  std::deque<std::string> rewritten;
  SessionRecordView view;
  const std::string written = EncodeSession(sample());
  ReadSessionRecord(written, view, rewritten);
  EXPECT_TRUE(rewritten.empty());
  // Equal addresses, not just equal text, show that the record was read without a copy.
  EXPECT_EQ(view.text.data(), written.data());

  const std::string_view other =
      R"( {"completed":true,"tags":["\u00e9"],"start_time":"2024-03-10T09:00:00+00:00",)"
      R"("timeline":[],"duration":5,"x":[1]} )";
  // The view still holds the sample's two stretches, which the new read must clear because this
  // record has none.
  ReadSessionRecord(other, view, rewritten);
  ASSERT_EQ(rewritten.size(), 1u);
  EXPECT_EQ(view.text, rewritten.back());
  EXPECT_EQ(view.text, EncodeSession(DecodeSession(other)));
  expectSameSession(ToSession(view), DecodeSession(other));

  EXPECT_ERROR(ReadSessionRecord(R"({"completed":"yes"})", view, rewritten),
               R"(member "completed": expected a boolean, found a string)");
  // DecodeSession throws before emplace_back is entered, so a failed read adds no entry.
  EXPECT_EQ(rewritten.size(), 1u);
}

}  // namespace
}  // namespace pomly::models
