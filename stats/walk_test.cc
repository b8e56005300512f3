// Compute's counted minute walks against the step-by-step reference,
// on random sessions around daylight-saving changes, midnights and the ends of
// months, years and ISO weeks, in zones with and without DST (one with a
// 30-minute DST shift) and with sessions stored under other zones' offsets.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "internal/testing/fake_clock.h"
#include "internal/timeutil/calendar.h"
#include "stats/calendar.h"
#include "stats/reference_stats.h"
#include "stats/stats.h"

namespace pomly::stats {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;
using timeutil::Duration;
using timeutil::Instant;

// Local clock times near which the zones below change their offsets or a
// calendar unit turns over.
constexpr int kBases[][5] = {
    {2024, 3, 31, 2, 0},  {2024, 10, 27, 3, 0},  {2024, 3, 10, 2, 0},   {2024, 11, 3, 2, 0},
    {2024, 4, 7, 2, 0},   {2024, 10, 6, 2, 0},   {2024, 12, 31, 23, 0}, {2026, 1, 4, 0, 0},
    {2024, 2, 29, 23, 0}, {2024, 6, 30, 23, 30},
};

struct Generator {
  std::mt19937_64 rng;

  int64_t uniform(int64_t lo, int64_t hi) {
    return std::uniform_int_distribution<int64_t>(lo, hi)(rng);
  }
  bool chance(int percent) { return uniform(0, 99) < percent; }

  // An instant as the store gives it back: written as text with its offset
  // and read again, so that an offset the local zone has there reads as the
  // local zone and any other as a fixed offset.
  Instant stored(const Instant& t) {
    timeutil::Zone zone = timeutil::Zone::Local();
    switch (uniform(0, 9)) {
      case 0:
        zone = timeutil::Zone::UTC();
        break;
      case 1:
        zone = timeutil::Zone::Fixed(5 * 3600 + 1800);
        break;
      case 2:
        zone = timeutil::Zone::Fixed(-10 * 3600);
        break;
      case 3:
        zone = timeutil::Zone::Fixed(3600);
        break;
      default:
        break;
    }
    return timeutil::ParseRFC3339(timeutil::FormatRFC3339Nano(t.In(zone)));
  }

  // Half the instants lie on whole minutes of the base (which is on one), so
  // that minute steps meet period bounds and midnights exactly; the others
  // carry odd seconds and fractions.
  Duration span(int64_t lo_seconds, int64_t hi_seconds) {
    if (chance(50)) return minutes(uniform(lo_seconds / 60, hi_seconds / 60));
    return seconds(uniform(lo_seconds, hi_seconds)) + Duration(uniform(0, 999'999'999));
  }

  Duration stretchLength() {
    switch (uniform(0, 9)) {
      case 0:
        return -span(0, 600);  // empty or running backwards
      case 1:
      case 2:
        return span(3600, 40 * 3600);
      default:
        return span(1, 90 * 60);
    }
  }

  models::Session session(const Instant& around) {
    models::Session s;
    Instant t = around.Add(span(-36 * 3600, 36 * 3600));
    s.start_time = stored(t);
    const int64_t stretches = uniform(0, 4);
    for (int64_t i = 0; i < stretches; ++i) {
      const Instant end = t.Add(stretchLength());
      s.timeline.push_back({stored(t), stored(end)});
      t = end.Add(span(0, 1800));
    }
    // Now and then stretches out of order, as a damaged clock may leave them.
    if (chance(10)) std::shuffle(s.timeline.begin(), s.timeline.end(), rng);
    s.end_time = stored(t);
    switch (uniform(0, 3)) {
      case 0:
        break;
      case 1:
        s.tags.emplace();
        break;
      case 2:
        s.tags = std::vector<std::string>{"work"};
        break;
      default:
        s.tags = std::vector<std::string>{"work", "read", "work"};
        break;
    }
    s.completed = chance(70);
    return s;
  }

  // A period around base: a local midnight to a 23:59:59, or instants that
  // may meet minute steps or fall inside stretches, or "all-time".
  config::FilterConfig period(const Instant& base) {
    config::FilterConfig opts;
    Instant start = base.Add(span(-3 * 86400, 86400));
    switch (uniform(0, 2)) {
      case 0:
        start = timeutil::RoundToStart(start);
        opts.end_time = timeutil::RoundToEnd(start.AddDate(0, 0, static_cast<int>(uniform(0, 4))));
        break;
      case 1:
        // Ends at a midnight, which whole-minute steps meet, or a fraction
        // after one: then that day is in the period.
        opts.end_time = timeutil::RoundToStart(start.Add(span(0, 4 * 86400)))
                            .Add(Duration(chance(50) ? 0 : uniform(1, 999'999'999)));
        break;
      default:
        // Sometimes a little before start: a period that ends less than a
        // second before it begins is accepted.
        opts.end_time = start.Add(span(0, 5 * 86400));
        if (chance(20)) opts.end_time = opts.end_time.Add(-Duration(uniform(1, 999'999'999)));
        break;
    }
    opts.start_time = chance(10) ? Instant() : start;
    return opts;
  }
};

void expectSame(const Report& got, const Report& want, const std::string& trace) {
  EXPECT_EQ(got.aggregates.hourly, want.aggregates.hourly) << trace;
  EXPECT_EQ(got.aggregates.daily, want.aggregates.daily) << trace;
  EXPECT_EQ(got.aggregates.weekday, want.aggregates.weekday) << trace;
  EXPECT_EQ(got.aggregates.weekly, want.aggregates.weekly) << trace;
  EXPECT_EQ(got.aggregates.monthly, want.aggregates.monthly) << trace;
  EXPECT_EQ(got.aggregates.yearly, want.aggregates.yearly) << trace;
  EXPECT_EQ(got.summary.tags, want.summary.tags) << trace;
  EXPECT_EQ(got.summary.total_time, want.summary.total_time) << trace;
  EXPECT_EQ(ToJSON(got), ToJSON(want)) << trace;
}

std::string describe(const config::FilterConfig& opts,
                     const std::vector<models::Session>& sessions) {
  std::string out = "period " + timeutil::FormatRFC3339Nano(opts.start_time) + " .. " +
                    timeutil::FormatRFC3339Nano(opts.end_time) + "\n";
  for (const auto& s : sessions) out += models::EncodeSession(s) + "\n";
  return out;
}

class WalkTest : public ::testing::TestWithParam<const char*> {
 protected:
  WalkTest() : tz_(GetParam()) {}
  ::pomly::testing::ScopedTimeZone tz_;
};

TEST_P(WalkTest, CountedWalksMatchTheStepByStepReference) {
  Generator gen{std::mt19937_64(20240331)};
  for (int round = 0; round < 150; ++round) {
    const auto& b = kBases[gen.uniform(0, std::size(kBases) - 1)];
    const Instant base =
        Instant::FromCivil(b[0], b[1], b[2], b[3], b[4], 0, 0, timeutil::Zone::Local());
    std::vector<models::Session> sessions;
    const int64_t count = gen.uniform(0, 6);
    for (int64_t i = 0; i < count; ++i) sessions.push_back(gen.session(base));
    std::sort(sessions.begin(), sessions.end(),
              [](const auto& x, const auto& y) { return x.start_time.Before(y.start_time); });
    const config::FilterConfig opts = gen.period(base);

    const Report got = Compute(sessions, ReportOptions{opts});
    const Report want = testing::ReferenceCompute(opts, sessions);
    expectSame(got, want, describe(opts, sessions));
    if (HasFailure()) return;
  }
}

// The sum of every table stays within one minute per stretch of the total,
// the tables being exact where the total counts minute steps and the other
// way round. Sessions here are ordered and their stretches run forwards.
TEST_P(WalkTest, EveryTableSumsToTheTotalWithinAMinutePerStretch) {
  Generator gen{std::mt19937_64(7)};
  for (int round = 0; round < 100; ++round) {
    const auto& b = kBases[gen.uniform(0, std::size(kBases) - 1)];
    const Instant base =
        Instant::FromCivil(b[0], b[1], b[2], b[3], b[4], 0, 0, timeutil::Zone::Local());
    std::vector<models::Session> sessions;
    Instant t = base.Add(seconds(gen.uniform(-4 * 86400, 0)));
    int64_t stretches = 0;
    for (int64_t i = gen.uniform(0, 8); i > 0; --i) {
      models::Session s;
      s.start_time = gen.stored(t);
      for (int64_t j = gen.uniform(1, 4); j > 0; --j) {
        const Instant end = t.Add(seconds(gen.uniform(1, 5 * 3600)));
        s.timeline.push_back({gen.stored(t), gen.stored(end)});
        t = end.Add(seconds(gen.uniform(0, 3600)));
        ++stretches;
      }
      s.end_time = gen.stored(t);
      sessions.push_back(s);
    }
    const ReportOptions options{gen.period(base)};
    const Report st = Compute(sessions, options);
    const int64_t total = st.summary.total_time.count();
    const int64_t slack = stretches * std::chrono::nanoseconds(minutes(1)).count();
    const Aggregates& a = st.aggregates;
    for (const Table* table : {&a.hourly, &a.daily, &a.weekday, &a.weekly, &a.monthly, &a.yearly}) {
      int64_t sum = 0;
      for (const auto& [key, d] : *table) sum += d.count();
      EXPECT_LE(std::abs(sum - total), slack) << describe(options.filter, sessions);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Zones, WalkTest,
                         ::testing::Values("Europe/Berlin", "America/New_York",
                                           "Australia/Lord_Howe", "Asia/Kolkata", "UTC"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (c == '/') c = '_';
                           }
                           return name;
                         });

// The cache's offsets and fields against timeutil's own reading, every few
// minutes over years that include DST changes (in Lord Howe a 30-minute one,
// in Santiago one that skips midnight, in Apia a skipped date).
TEST(CalendarCacheTest, AgreesWithInstantCivilFields) {
  for (const char* zone : {"Europe/Berlin", "Australia/Lord_Howe", "America/Sao_Paulo",
                           "America/Santiago", "Pacific/Apia"}) {
    ::pomly::testing::ScopedTimeZone tz(zone);
    CalendarCache cal;
    std::mt19937_64 rng(1);
    const int64_t from =
        Instant::FromCivil(2010, 1, 1, 0, 0, 0, 0, timeutil::Zone::UTC()).unix_seconds();
    for (int64_t t = from; t < from + 16LL * 365 * 86400;
         t += std::uniform_int_distribution<int64_t>(1, 20000)(rng)) {
      const Instant i = Instant::FromUnix(t, 0, timeutil::Zone::Local());
      const timeutil::Civil want = i.ToCivil();
      const CivilFields got = cal.Civil(timeutil::Zone::Local(), t);
      ASSERT_EQ(got.offset, want.offset_seconds) << zone << " " << t;
      ASSERT_EQ(got.year, want.year);
      ASSERT_EQ(got.month, want.month);
      ASSERT_EQ(got.day, want.day);
      ASSERT_EQ(got.hour, want.hour);
      ASSERT_EQ(got.weekday, want.weekday);
      const timeutil::IsoWeek iso = timeutil::IsoWeekOf(i);
      ASSERT_EQ(got.iso_year, iso.year);
      ASSERT_EQ(got.iso_week, iso.week);
      // And back: the date's start is RoundToStart's.
      ASSERT_EQ(cal.DayStart(timeutil::Zone::Local(), got.days),
                timeutil::RoundToStart(i).unix_seconds());
    }
  }
}

// RunEnd ends a run of equal keys where the key or the zone's offset changes:
// the last second of the run still has the first one's key and offset, and
// the second at its end (unless the limit cut it) has another.
TEST(CalendarCacheTest, RunsEndWhereTheKeyOrOffsetChanges) {
  const Unit units[] = {Unit::kHour, Unit::kDay, Unit::kIsoWeek, Unit::kMonth, Unit::kYear};
  for (const char* zone : {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe"}) {
    ::pomly::testing::ScopedTimeZone tz(zone);
    CalendarCache cal;
    std::mt19937_64 rng(3);
    const int64_t from =
        Instant::FromCivil(2023, 1, 1, 0, 0, 0, 0, timeutil::Zone::UTC()).unix_seconds();
    for (int i = 0; i < 20000; ++i) {
      const int64_t t = from + std::uniform_int_distribution<int64_t>(0, 3LL * 365 * 86400)(rng);
      const Unit unit = units[i % 5];
      const int64_t limit = t + std::uniform_int_distribution<int64_t>(1, 400LL * 86400)(rng);
      for (const timeutil::Zone z : {timeutil::Zone::Local(), timeutil::Zone::Fixed(-9000)}) {
        const int64_t end = cal.RunEnd(z, t, unit, limit);
        ASSERT_GT(end, t);
        ASSERT_LE(end, limit);
        auto key = [&](int64_t at) {
          const CivilFields c = cal.Civil(z, at);
          switch (unit) {
            case Unit::kHour:
              return c.days * 24 + c.hour;
            case Unit::kDay:
              return c.days;
            case Unit::kIsoWeek:
              return int64_t{c.iso_year} * 64 + c.iso_week;
            case Unit::kMonth:
              return int64_t{c.year} * 12 + c.month;
            case Unit::kYear:
              break;
          }
          return int64_t{c.year};
        };
        const std::string where = std::string(zone) + " " + std::to_string(t);
        ASSERT_EQ(key(end - 1), key(t)) << where;
        ASSERT_EQ(cal.OffsetAt(z, end - 1), cal.OffsetAt(z, t)) << where;
        if (end < limit) {
          ASSERT_TRUE(key(end) != key(t) || cal.OffsetAt(z, end) != cal.OffsetAt(z, t)) << where;
        }
      }
    }
  }
}

}  // namespace
}  // namespace pomly::stats
