/*
 * Checks that instants turn into RFC 3339 text and back without loss, and that malformed text is
 * refused with the right reason. Most tests run a table of cases through one loop: first writing,
 * then parsing with the result written again, then the underlying reader alone, with and without
 * its date memo. The fixture sets the local zone, because whether a parsed offset becomes the
 * local zone or a fixed one depends on it.
 */
#include "internal/timeutil/rfc3339.h"

#include <gtest/gtest.h>

#include "internal/testing/fake_clock.h"
#include "internal/testing/test_util.h"
#include "internal/timeutil/instant.h"

namespace pomly::timeutil {
namespace {

class Rfc3339Test : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so the zone is in force before the body starts.
  // The expected texts rely on Berlin's offsets, +01:00 in winter and +02:00 in summer.
  testing::ScopedTimeZone tz_{"Europe/Berlin"};
};

TEST_F(Rfc3339Test, FormatsFractionsWithoutTrailingZeros) {
  // 2024-03-10T08:15:30Z
  const int64_t sec = 1710058530;
  struct Case {
    int32_t nanos;
    Zone zone;
    std::string_view nano_text;
    std::string_view plain_text;
  };
  // The whole seconds are the same in every row, so only the fraction and the zone change the
  // text. 120000000 loses seven zeros, which leaves 12 at width 2 and gives ".12"; 1 loses none
  // and keeps its eight leading zeros.
  const Case cases[] = {
      {0, Zone::Local(), "2024-03-10T09:15:30+01:00", "2024-03-10T09:15:30+01:00"},
      {100000000, Zone::Local(), "2024-03-10T09:15:30.1+01:00", "2024-03-10T09:15:30+01:00"},
      {500000000, Zone::Local(), "2024-03-10T09:15:30.5+01:00", "2024-03-10T09:15:30+01:00"},
      {120000000, Zone::Local(), "2024-03-10T09:15:30.12+01:00", "2024-03-10T09:15:30+01:00"},
      {123000000, Zone::Local(), "2024-03-10T09:15:30.123+01:00", "2024-03-10T09:15:30+01:00"},
      {123400000, Zone::Local(), "2024-03-10T09:15:30.1234+01:00", "2024-03-10T09:15:30+01:00"},
      {123450000, Zone::Local(), "2024-03-10T09:15:30.12345+01:00", "2024-03-10T09:15:30+01:00"},
      {123456000, Zone::Local(), "2024-03-10T09:15:30.123456+01:00", "2024-03-10T09:15:30+01:00"},
      {123456700, Zone::Local(), "2024-03-10T09:15:30.1234567+01:00", "2024-03-10T09:15:30+01:00"},
      {123456780, Zone::Local(), "2024-03-10T09:15:30.12345678+01:00", "2024-03-10T09:15:30+01:00"},
      {123456789, Zone::Local(), "2024-03-10T09:15:30.123456789+01:00",
       "2024-03-10T09:15:30+01:00"},
      {999999999, Zone::Local(), "2024-03-10T09:15:30.999999999+01:00",
       "2024-03-10T09:15:30+01:00"},  // dropped, not rounded
      {1, Zone::UTC(), "2024-03-10T08:15:30.000000001Z", "2024-03-10T08:15:30Z"},
      {0, Zone::Fixed(0), "2024-03-10T08:15:30Z", "2024-03-10T08:15:30Z"},
      {0, Zone::Fixed(-(5 * 3600 + 30 * 60)), "2024-03-10T02:45:30-05:30",
       "2024-03-10T02:45:30-05:30"},
      {0, Zone::Fixed(14 * 3600), "2024-03-10T22:15:30+14:00", "2024-03-10T22:15:30+14:00"},
  };
  for (const auto& c : cases) {
    const Instant t = Instant::FromUnix(sec, c.nanos, c.zone);
    EXPECT_EQ(FormatRFC3339Nano(t), c.nano_text);
    EXPECT_EQ(FormatRFC3339(t), c.plain_text);
  }
  // Summer time in the local zone.
  EXPECT_EQ(FormatRFC3339Nano(Instant::FromUnix(1720599330, 0, Zone::Local())),
            "2024-07-10T10:15:30+02:00");
}

TEST_F(Rfc3339Test, ParseKeepsTheOffsetAndFormatsBackUnchanged) {
  struct Case {
    std::string_view text;
    std::optional<Zone> zone;  // nullopt: the local zone
    int64_t unix_seconds;
    int32_t nanos;
  };
  // Whether an offset counts as local is decided at the moment the text names: +01:00 is Berlin's
  // in March but not in July, where it yields a fixed zone. The seconds are counted in UTC, so
  // 09:15:30+01:00 and 08:15:30Z share 1710058530.
  const Case cases[] = {
      {"2024-03-10T09:15:30+01:00", std::nullopt, 1710058530, 0},
      {"2024-07-10T10:15:30+02:00", std::nullopt, 1720599330, 0},
      // The offset isn't the local one at that instant: kept as a fixed offset.
      {"2024-03-10T10:15:30+02:00", Zone::Fixed(7200), 1710058530, 0},
      {"2024-07-10T09:15:30+01:00", Zone::Fixed(3600), 1720599330, 0},
      {"2024-03-10T08:15:30Z", Zone::UTC(), 1710058530, 0},
      {"2024-03-10T02:45:30.5-05:30", Zone::Fixed(-19800), 1710058530, 500000000},
      {"2024-03-10T09:15:30.1+01:00", std::nullopt, 1710058530, 100000000},
      {"2024-03-10T09:15:30.123456789+01:00", std::nullopt, 1710058530, 123456789},
      {"2024-03-10T09:15:30.000000001+01:00", std::nullopt, 1710058530, 1},
      {"0001-01-01T00:00:00Z", Zone::UTC(), -62135596800, 0},
      {"9999-12-31T23:59:59.999999999Z", Zone::UTC(), 253402300799, 999999999},
      {"2024-02-29T00:00:00+01:00", std::nullopt, 1709161200, 0},
  };
  for (const auto& c : cases) {
    const Instant t = ParseRFC3339(c.text);
    EXPECT_EQ(t.zone(), c.zone.value_or(Zone::Local())) << c.text;
    EXPECT_EQ(t.unix_seconds(), c.unix_seconds) << c.text;
    EXPECT_EQ(t.nanos(), c.nanos) << c.text;
    EXPECT_FALSE(t.has_monotonic());
    // This holds only for texts in the writer's own form, so a row with another accepted spelling
    // belongs in the next test.
    EXPECT_EQ(FormatRFC3339Nano(t), c.text);
  }
  // The start of year 1 in UTC, -62135596800 seconds from 1970, is the zero instant.
  EXPECT_TRUE(ParseRFC3339("0001-01-01T00:00:00Z").IsZero());
}

TEST_F(Rfc3339Test, ParseAcceptsLongerFractionsAndLowerCaseSeparators) {
  struct Case {
    std::string_view text;
    std::string_view formatted;
  };
  // ".500" is read as 500000000 nanoseconds and ".000" as 0, so the spelling is lost in parsing
  // and the writer gives its own. "-00:00" ends up as offset 0, just like "+00:00".
  const Case cases[] = {
      {"2024-03-10T09:15:30.500+01:00", "2024-03-10T09:15:30.5+01:00"},
      {"2024-03-10T09:15:30.000+01:00", "2024-03-10T09:15:30+01:00"},
      {"2024-03-10t08:15:30z", "2024-03-10T08:15:30Z"},
      // A zero offset written out is not "Z" as such, but formats as "Z".
      {"2024-03-10T08:15:30+00:00", "2024-03-10T08:15:30Z"},
      {"2024-03-10T08:15:30-00:00", "2024-03-10T08:15:30Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatRFC3339Nano(ParseRFC3339(c.text)), c.formatted);
  }
}

TEST_F(Rfc3339Test, ParsedLocalInstantsFollowDstInCalendarArithmetic) {
  // Summer time starts in Berlin on 2024-03-31. +01:00 is the local offset on the 30th, so the
  // instant gets the local zone, and a calendar day later noon stays noon while the offset moves
  // to +02:00.
  const Instant local = ParseRFC3339("2024-03-30T12:00:00+01:00");
  EXPECT_EQ(FormatRFC3339Nano(local.AddDate(0, 0, 1)), "2024-03-31T12:00:00+02:00");
  // +02:00 is not yet Berlin's offset on the 30th, so this instant keeps a fixed zone, although a
  // day later it prints the same text as the local one.
  const Instant fixed = ParseRFC3339("2024-03-30T12:00:00+02:00");
  EXPECT_EQ(FormatRFC3339Nano(fixed.AddDate(0, 0, 1)), "2024-03-31T12:00:00+02:00");
  // At a fixed offset the day lasts 24 hours; the local day above lasts 23, from 11:00 to 10:00
  // UTC.
  EXPECT_EQ(fixed.AddDate(0, 0, 1).Sub(fixed), std::chrono::hours(24));
}

TEST_F(Rfc3339Test, UnderUtcAZeroOffsetIsLocal) {
  // Takes the place of the fixture's Berlin zone until this body ends.
  testing::ScopedTimeZone utc("UTC");
  // "+00:00" is compared with the local offset, here 0, and so counts as local; "Z" gives UTC
  // before that comparison is reached.
  EXPECT_EQ(ParseRFC3339("2024-03-10T08:15:30+00:00").zone(), Zone::Local());
  EXPECT_EQ(ParseRFC3339("2024-03-10T08:15:30Z").zone(), Zone::UTC());
  EXPECT_EQ(ParseRFC3339("2024-03-10T09:15:30+01:00").zone(), Zone::Fixed(3600));
  // The writer goes by the offset alone, so a local zone at offset 0 prints "Z" too.
  EXPECT_EQ(FormatRFC3339Nano(Instant::FromUnix(1710058530, 5, Zone::Local())),
            "2024-03-10T08:15:30.000000005Z");
}

TEST_F(Rfc3339Test, ParseRejectsMalformedTexts) {
  const std::string form =
      "expected the form YYYY-MM-DDThh:mm:ss[.fraction] followed by Z or +hh:mm";
  struct Case {
    std::string_view text;
    std::string why;
  };
  // The order of checks decides which reason is given. Text left over after a well-formed time is
  // reported as a wrong form, even when a field is also out of range. Ten fraction digits have
  // their own reason, because the scan stops at nine and finds another digit waiting.
  const Case cases[] = {
      {"", form},
      {"2024-03-10", form},
      {"2024-03-10 09:15:30Z", form},
      {"2024-03-10T09:15:30", form},
      {"2024-03-10T09:15:30.Z", form},
      {"2024-03-10T09:15:30+0100", form},
      {"2024-03-10T09:15:30+01", form},
      {"2024-03-10T09:15:30Z ", form},
      {"2024-13-10T09:15:30Z ", form},  // the form is named before the month
      {"24-03-10T09:15:30Z", form},
      {"2024-3-10T09:15:30Z", form},
      {"2024-03-10T09:15:30.1234567890Z", "more than nine fraction digits"},
      {"2024-13-10T09:15:30Z", "month out of range"},
      {"2024-00-10T09:15:30Z", "month out of range"},
      {"2023-02-29T09:15:30Z", "day out of range"},
      {"2024-04-31T09:15:30Z", "day out of range"},
      {"2024-03-10T24:00:00Z", "hour out of range"},
      {"2024-03-10T09:60:30Z", "minute out of range"},
      {"2024-03-10T09:15:60Z", "second out of range"},
      {"2024-03-10T09:15:30+24:00", "zone offset out of range"},
      {"2024-03-10T09:15:30+01:60", "zone offset out of range"},
  };
  for (const auto& c : cases) {
    EXPECT_ERROR(ParseRFC3339(c.text), fmt::format("invalid time \"{}\": {}", c.text, c.why));
  }
}

// The reader behind ParseRFC3339 reads a time at the start of a text and
// tells whether it is exactly what FormatRFC3339Nano writes.
TEST_F(Rfc3339Test, ReadTellsTheWrittenFormAndWhereTheTimeEnds) {
  struct Case {
    std::string_view text;
    size_t size;
    bool canonical;
  };
  // Some texts go on after the time, and size must stop before the rest: 19 bytes of date and
  // clock, 2 for ".5" and 1 for "Z" make 22.
  const Case cases[] = {
      {"2024-03-10T09:15:30+01:00", 25, true},
      {"2024-03-10T09:15:30.5Z\",,", 22, true},
      {"2024-03-10T09:15:30.123456789-05:30\"", 35, true},
      {"2024-03-10T09:15:30.50+01:00", 28, false},
      {"2024-03-10T09:15:30+00:00", 25, false},
      {"2024-03-10T09:15:30-00:00", 25, false},
      {"2024-03-10t09:15:30Z", 20, false},
      {"2024-03-10T09:15:30z", 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const RFC3339Reading r = ReadRFC3339(c.text);
    EXPECT_EQ(r.problem, "");
    EXPECT_EQ(r.size, c.size);
    EXPECT_EQ(r.canonical, c.canonical);
    // ParseRFC3339 refuses anything after the time, so it is given only the bytes the reader
    // claimed.
    const Instant t = ParseRFC3339(c.text.substr(0, c.size));
    EXPECT_TRUE(r.time.Moment().Equal(t));
    EXPECT_EQ(r.time.ToInstant().zone(), t.zone());
    // Ties the flag to the writer's real output, so a change to the format that the reader doesn't
    // follow fails here.
    EXPECT_EQ(FormatRFC3339Nano(t) == c.text.substr(0, c.size), c.canonical);
  }
  // A field out of range still tells where the time ends; a wrong form doesn't.
  EXPECT_EQ(ReadRFC3339("2024-13-10T09:15:30Z").size, 20u);
  EXPECT_EQ(ReadRFC3339("2024-13-10T09:15:30Z").problem, "month out of range");
  // An offset out of range returns before size is set, unlike a month out of range, which is
  // checked after it.
  EXPECT_EQ(ReadRFC3339("2024-03-10T09:15:30+24:00").size, 0u);
}

// A reader that remembers the last date reads exactly as one that doesn't,
// whatever follows a remembered date.
TEST_F(Rfc3339Test, ReadWithADateMemoReadsTheSame) {
  // The order matters. The first text fills the memo and the following ones hit it with bad or odd
  // clocks. 2024-02-30 is refused and leaves the memo alone, 2024-02-29 replaces it, and the last
  // text has to replace it again.
  const std::string_view texts[] = {
      "2024-03-10T09:15:30+01:00", "2024-03-10T23:59:59.5Z",   "2024-03-10T24:00:00Z",
      "2024-03-10T09:60:00Z",      "2024-03-10T09:15:60Z",     "2024-03-10T09:15",
      "2024-03-10t09:15:30z",      "2024-02-30T09:15:30Z",     "2024-02-29T09:15:30Z",
      "2024-02-29T09:15:30+24:00", "2024-03-10T09:15:30+01:00"};
  // Declared outside the loop so that each text meets the date left by those before it.
  RFC3339DateMemo memo;
  for (std::string_view text : texts) {
    SCOPED_TRACE(text);
    const RFC3339Reading want = ReadRFC3339(text);
    const RFC3339Reading got = ReadRFC3339(text, &memo);
    EXPECT_EQ(got.problem, want.problem);
    EXPECT_EQ(got.size, want.size);
    EXPECT_EQ(got.canonical, want.canonical);
    // For a refused text both readings keep the default time, so these comparisons hold there as
    // well.
    EXPECT_EQ(got.time.unix_seconds, want.time.unix_seconds);
    EXPECT_EQ(got.time.nanos, want.time.nanos);
    EXPECT_EQ(got.time.offset, want.time.offset);
    EXPECT_EQ(got.time.utc, want.time.utc);
  }
}

}  // namespace
}  // namespace pomly::timeutil
