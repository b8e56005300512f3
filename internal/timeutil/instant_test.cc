/*
 * Exercises arithmetic, ordering, calendar reading and zone handling of instants, mostly by
 * comparing the RFC 3339 text of a result with a literal. The fixture pins the process to
 * Europe/Berlin and supplies one known instant without a monotonic reading, to which tests attach
 * readings of their own. The zone is process-wide state, so a test that needs another one switches
 * it within a scope. The last test uses no fixture: it drives the fake clock, whose wall and
 * monotonic time can advance separately.
 */
#include "internal/timeutil/instant.h"

#include <gtest/gtest.h>

#include <limits>

#include "internal/testing/fake_clock.h"

namespace pomly::timeutil {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::nanoseconds;
using std::chrono::seconds;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

class InstantTest : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, so Berlin is in force before base_ is built.
  // Expected offsets are +01:00 in winter and +02:00 in summer.
  testing::ScopedTimeZone tz_{"Europe/Berlin"};
  // 2024-03-10T14:00:00+01:00
  Instant base_ = Instant::FromUnix(1710075600, 0, Zone::Local());
};

// The zero instant sits 62135596800 seconds before the Unix epoch, so FromUnix with that negative
// count must land on the same stored value. A single nanosecond more is no longer zero, because
// IsZero looks at both the seconds and the nanoseconds.
TEST_F(InstantTest, ZeroInstantIsYearOneUtcAndOrdersFirst) {
  const Instant zero;
  EXPECT_TRUE(zero.IsZero());
  EXPECT_TRUE(Instant::Zero().Equal(zero));
  EXPECT_EQ(FormatRFC3339Nano(zero), "0001-01-01T00:00:00Z");
  EXPECT_EQ(zero.unix_seconds(), -62135596800);
  EXPECT_FALSE(zero.has_monotonic());
  EXPECT_TRUE(zero.Before(base_));
  EXPECT_TRUE(Instant::FromUnix(-62135596800, 0, Zone::UTC()).IsZero());
  EXPECT_TRUE(zero.Local().IsZero());  // the zone doesn't matter
  EXPECT_FALSE(Instant::FromUnix(-62135596800, 1, Zone::UTC()).IsZero());
  EXPECT_FALSE(Instant::FromUnix(0, 0, Zone::UTC()).IsZero());
}

TEST_F(InstantTest, SubPrefersMonotonicReadingsWhenBothHaveThem) {
  // Ten minutes of wall time, but the machine slept: only one minute of
  // monotonic time passed.
  const Instant start = base_.WithMonotonic(5'000);
  const Instant end = base_.Add(minutes(10)).StripMonotonic().WithMonotonic(5'000 + 60'000'000'000);
  struct Case {
    const char* name;
    Instant a, b;
    Duration want;
  };
  // The 60 seconds come from the readings alone. As soon as one side lacks a reading, Sub falls
  // back to the wall times and gives ten minutes; the In() row belongs to that group because
  // changing the zone drops the reading.
  const Case cases[] = {
      {"both monotonic", end, start, seconds(60)},
      {"reversed", start, end, seconds(-60)},
      {"end stripped", end.StripMonotonic(), start, minutes(10)},
      {"start stripped", end, start.StripMonotonic(), minutes(10)},
      {"after In()", end.In(Zone::UTC()), start, minutes(10)},
      {"same instant", start, start, nanoseconds(0)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a.Sub(c.b), c.want) << c.name;
  }
  // Comparisons follow the same rule.
  EXPECT_TRUE(start.Before(end));
  // An hour apart on the wall but with identical readings: Equal holds until one side is stripped,
  // and then the wall times decide.
  const Instant later_wall_same_mono = base_.Add(hours(1)).StripMonotonic().WithMonotonic(5'000);
  EXPECT_TRUE(later_wall_same_mono.Equal(start));
  EXPECT_TRUE(later_wall_same_mono.StripMonotonic().After(start));
}

TEST_F(InstantTest, SubSaturatesAtTheNanosecondRange) {
  const Instant far = Instant::FromCivil(9999, 12, 31, 23, 59, 59, 999999999, Zone::UTC());
  const Instant epoch = Instant::FromUnix(0, 0, Zone::UTC());
  struct Case {
    const char* name;
    Instant a, b;
    int64_t want;
  };
  // An int64 of nanoseconds spans about 292 years either way, so year 1 to 9999 must clamp. The
  // two exact rows reach the limits without clamping, which shows that saturation doesn't start
  // too early. In the monotonic rows kMax - (-2) and kMin - 1 would overflow a plain subtraction.
  const Case cases[] = {
      {"zero to far future", far, Instant::Zero(), kMax},
      {"far future to zero", Instant::Zero(), far, kMin},
      {"exactly the maximum", epoch.Add(nanoseconds(kMax)), epoch, kMax},
      {"exactly the minimum", epoch.Add(nanoseconds(kMin)), epoch, kMin},
      // 9223372037 s minus 999999999 ns fits although 9223372037 s alone doesn't.
      {"seconds overflow, nanos bring it back", Instant::FromUnix(9223372037, 0, Zone::UTC()),
       Instant::FromUnix(0, 999999999, Zone::UTC()), 9223372036000000001},
      {"negative mirror", Instant::FromUnix(0, 999999999, Zone::UTC()),
       Instant::FromUnix(9223372037, 0, Zone::UTC()), -9223372036000000001},
      {"one past the maximum", epoch.Add(nanoseconds(kMax)).Add(nanoseconds(1)), epoch, kMax},
      {"monotonic readings far apart", epoch.WithMonotonic(kMax), epoch.WithMonotonic(-2), kMax},
      {"monotonic readings far apart, reversed", epoch.WithMonotonic(kMin), epoch.WithMonotonic(1),
       kMin},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a.Sub(c.b).count(), c.want) << c.name;
  }
}

TEST_F(InstantTest, AddShiftsBothReadingsAndCarriesNanoseconds) {
  const Instant t = Instant::FromUnix(100, 900'000'000, Zone::UTC()).WithMonotonic(1'000);
  const Instant later = t.Add(milliseconds(200));
  EXPECT_EQ(later.unix_seconds(), 101);
  EXPECT_EQ(later.nanos(), 100'000'000);
  EXPECT_EQ(later.monotonic(), 1'000 + 200'000'000);
  // Going back needs a borrow: 100.9 s - 1.95 s is 98.95 s, stored as 98 and 950000000 so that the
  // nanoseconds stay non-negative. The monotonic reading is a plain signed count and may go below
  // zero.
  const Instant earlier = t.Add(milliseconds(-1'950));
  EXPECT_EQ(earlier.unix_seconds(), 98);
  EXPECT_EQ(earlier.nanos(), 950'000'000);
  EXPECT_EQ(earlier.monotonic(), 1'000 - 1'950'000'000);
  // A reading that would overflow is dropped rather than wrapped.
  EXPECT_FALSE(t.WithMonotonic(kMax - 1).Add(nanoseconds(2)).has_monotonic());
  // Adding keeps the zone.
  EXPECT_EQ(base_.Add(hours(1)).zone(), Zone::Local());
}

TEST_F(InstantTest, CalendarViewsDropTheMonotonicReading) {
  const Instant t = base_.WithMonotonic(42);
  EXPECT_FALSE(t.StripMonotonic().has_monotonic());
  EXPECT_FALSE(t.In(Zone::Fixed(3600)).has_monotonic());
  EXPECT_FALSE(t.Local().has_monotonic());
  EXPECT_FALSE(t.UTC().has_monotonic());
  EXPECT_FALSE(t.AddDate(0, 0, 1).has_monotonic());
  EXPECT_TRUE(t.StripMonotonic().Equal(base_));
}

TEST_F(InstantTest, NowCarriesAMonotonicReadingInTheLocalZone) {
  const Instant a = Instant::Now();
  const Instant b = Instant::Now();
  EXPECT_TRUE(a.has_monotonic());
  EXPECT_EQ(a.zone(), Zone::Local());
  // Zero is allowed, since two calls in a row can get the same steady-clock reading.
  EXPECT_GE(b.Sub(a).count(), 0);
}

TEST_F(InstantTest, CivilFieldsFollowTheZone) {
  // This is 01:00 UTC, the very second at which Berlin moves to summer time, so the offset is
  // already 7200 here and still 3600 an hour earlier.
  const Instant t = Instant::FromUnix(1711846800, 123, Zone::Local());  // 2024-03-31T03:00+02:00
  const Civil local = t.ToCivil();
  EXPECT_EQ(local.year, 2024);
  EXPECT_EQ(local.month, 3);
  EXPECT_EQ(local.day, 31);
  EXPECT_EQ(local.hour, 3);
  EXPECT_EQ(local.nanos, 123);
  EXPECT_EQ(local.weekday, 0);  // Sunday
  EXPECT_EQ(local.yearday, 91);
  EXPECT_EQ(local.offset_seconds, 7200);
  EXPECT_EQ(t.Add(hours(-1)).OffsetSeconds(), 3600);
  // At 9 h 30 min west of UTC, 01:00 UTC is 15:30 on the day before, so the day and the weekday
  // must move along with the hour.
  const Civil west = t.In(Zone::Fixed(-(9 * 3600 + 30 * 60))).ToCivil();
  EXPECT_EQ(west.day, 30);
  EXPECT_EQ(west.hour, 15);
  EXPECT_EQ(west.minute, 30);
  EXPECT_EQ(west.weekday, 6);
}

TEST_F(InstantTest, FromCivilResolvesSkippedAndRepeatedLocalTimes) {
  struct Case {
    int month, day, hour, minute;
    std::string_view want;
  };
  // The skipped 02:30 taken at +01:00 is 01:30 UTC, which summer time shows as 03:30. For the
  // repeated 02:30 the header promises just one of the two occurrences; the row here pins the
  // later one, at +01:00.
  const Case cases[] = {
      {3, 31, 0, 0, "2024-03-31T00:00:00+01:00"},
      {3, 31, 1, 59, "2024-03-31T01:59:00+01:00"},
      {3, 31, 2, 30, "2024-03-31T03:30:00+02:00"},  // skipped: read with the winter offset
      {3, 31, 3, 0, "2024-03-31T03:00:00+02:00"},
      {10, 27, 2, 30, "2024-10-27T02:30:00+01:00"},  // repeated
      {10, 27, 0, 0, "2024-10-27T00:00:00+02:00"},
      {10, 27, 3, 0, "2024-10-27T03:00:00+01:00"},
      {13, 1, 0, 0, "2025-01-01T00:00:00+01:00"},  // carried into the next year
      {3, 0, 12, 0, "2024-02-29T12:00:00+01:00"},  // day 0: the last of the month before
      {3, 10, 24, 0, "2024-03-11T00:00:00+01:00"},
  };
  for (const auto& c : cases) {
    const Instant t =
        Instant::FromCivil(2024, c.month, c.day, c.hour, c.minute, 0, 0, Zone::Local());
    EXPECT_EQ(FormatRFC3339Nano(t), c.want);
  }
  testing::ScopedTimeZone ny("America/New_York");
  EXPECT_EQ(FormatRFC3339Nano(Instant::FromCivil(2024, 3, 10, 2, 30, 0, 0, Zone::Local())),
            "2024-03-10T01:30:00-05:00");
}

TEST_F(InstantTest, AddDateKeepsTheClockTimeAcrossDst) {
  const Instant sat = Instant::FromCivil(2024, 3, 30, 12, 0, 0, 0, Zone::Local());
  const Instant sun = sat.AddDate(0, 0, 1);
  EXPECT_EQ(FormatRFC3339Nano(sun), "2024-03-31T12:00:00+02:00");
  // Noon at +01:00 is 11:00 UTC and noon the next day at +02:00 is 10:00 UTC, hence 23 hours. The
  // October pair goes the other way and gives 25.
  EXPECT_EQ(sun.Sub(sat), hours(23));
  const Instant back = Instant::FromCivil(2024, 10, 26, 12, 0, 0, 0, Zone::Local());
  EXPECT_EQ(back.AddDate(0, 0, 1).Sub(back), hours(25));
  // A fixed offset has no DST: always 24 hours.
  const Instant fixed = sat.In(Zone::Fixed(3600));
  EXPECT_EQ(FormatRFC3339Nano(fixed.AddDate(0, 0, 1)), "2024-03-31T12:00:00+01:00");
  // Months carry like civil dates do.
  EXPECT_EQ(FormatRFC3339Nano(
                Instant::FromCivil(2024, 1, 31, 10, 0, 0, 0, Zone::Local()).AddDate(0, 1, 0)),
            "2024-03-02T10:00:00+01:00");
  EXPECT_EQ(FormatRFC3339Nano(base_.AddDate(-1, 0, -6)), "2023-03-04T14:00:00+01:00");
}

// An Instant in the local zone stores only the fact that it is local, not an offset. The same
// base_ therefore reads differently inside the inner scope, and as before once that scope has
// ended.
TEST_F(InstantTest, LocalZoneFollowsTzChanges) {
  {
    testing::ScopedTimeZone utc("UTC");
    EXPECT_EQ(FormatRFC3339Nano(base_), "2024-03-10T13:00:00Z");
    EXPECT_EQ(base_.OffsetSeconds(), 0);
  }
  EXPECT_EQ(FormatRFC3339Nano(base_), "2024-03-10T14:00:00+01:00");
}

TEST(FakeClockTest, AdvancesReadingsAsToldFromAnyStart) {
  testing::FakeClock clock(Instant::FromUnix(1710075600, 0, Zone::UTC()));
  const Instant start = clock.Now();
  clock.Advance(seconds(90));
  clock.AdvanceWall(minutes(30));  // a suspended machine
  const Instant end = clock.Now();
  EXPECT_EQ(end.Sub(start), seconds(90));
  // With the readings stripped, the suspended half hour shows up as well: 90 s + 1800 s.
  EXPECT_EQ(end.StripMonotonic().Sub(start.StripMonotonic()), seconds(90) + minutes(30));
  clock.Set(Instant::FromUnix(1710075600 + 3600, 0, Zone::UTC()));
  // The clock stood 1890 s after its start and is set to 3600 s, so the difference must be the
  // wall step of 1710 s. A monotonic reading left unchanged by Set would make it 0.
  EXPECT_EQ(clock.Now().Sub(end), seconds(3600 - 90 - 1800));
  EXPECT_EQ(clock.Now().unix_seconds(), 1710075600 + 3600);
}

}  // namespace
}  // namespace pomly::timeutil
