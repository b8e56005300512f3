// Calendar fields of many instants, for the statistics' minute walks and for
// reading stored times. Asking the C library for the local zone's offset costs
// a few hundred nanoseconds a call, and a report over years of sessions asks
// hundreds of thousands of times; this cache asks a few times per week of time
// touched and answers the rest by arithmetic, with the same results as
// timeutil::Instant's own calendar reading.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>

#include "internal/timeutil/instant.h"

namespace pomly::stats {

// The calendar fields that the report's tables are keyed by, in one zone.
struct CivilFields {
  int64_t days = 0;  // the date as days since 1970-01-01
  int year = 1970;
  int month = 1;        // 1..12
  int day = 1;          // 1..31
  int hour = 0;         // 0..23
  int weekday = 4;      // 0 = Sunday .. 6 = Saturday
  int iso_year = 1970;  // the ISO year of the ISO week
  int iso_week = 1;     // 1..53
  int32_t seconds = 0;  // seconds since the day's midnight (0..86399)
  int32_t offset = 0;   // the zone's offset east of UTC
};

// Calendar units at whose boundaries a table's key changes.
enum class Unit { kHour, kDay, kIsoWeek, kMonth, kYear };

// Answers for one thread; make one per computation. The local zone is the
// process's TZ when the cache is made (as timeutil reads it).
class CalendarCache {
 public:
  // The zone's offset east of UTC at unix seconds: Instant::ToCivil's
  // offset_seconds of an instant at that second in zone.
  [[nodiscard]] int32_t OffsetAt(timeutil::Zone zone, int64_t unix);

  // The calendar fields of an instant at unix seconds read in zone.
  [[nodiscard]] CivilFields Civil(timeutil::Zone zone, int64_t unix);

  // The first second after unix at which the key of unit (read in zone) may
  // change: the next local boundary of unit or the next change of the zone's
  // offset, whichever comes first; limit when both lie beyond it. Before it,
  // every instant has the key the instant at unix has. Requires unix < limit.
  [[nodiscard]] int64_t RunEnd(timeutil::Zone zone, int64_t unix, Unit unit, int64_t limit);

  // The unix second at which the date `days` (days since 1970-01-01) begins
  // in zone: timeutil::StartOfDate, so the first instant of a date whose
  // midnight a clock change skips, and for a date the zone skipped entirely
  // the instant it jumped past it (which lies on a later date).
  [[nodiscard]] int64_t DayStart(timeutil::Zone zone, int64_t days);

 private:
  // The local zone's offsets over one week of unix time (weeks counted from
  // the epoch): each segment's offset holds from its start to the next one's.
  // A week with more than kMaxSegments changes, which no zone has, keeps its
  // first ones.
  static constexpr int64_t kWeek = 7 * 86'400;
  static constexpr int kMaxSegments = 4;
  struct Segment {
    int64_t from;
    int32_t offset;
  };
  struct Week {
    int count = 0;
    std::array<Segment, kMaxSegments> segments{};
  };

  const Week& week(int64_t index);
  int32_t localOffset(int64_t unix);
  // The first second in (unix, limit) at which the local offset differs from
  // the one at unix, or limit.
  int64_t nextLocalChange(int64_t unix, int64_t limit);

  std::unordered_map<int64_t, Week> weeks_;
  // The date fields of the last date asked for (days is INT64_MIN before).
  CivilFields date_{.days = INT64_MIN};
  int64_t last_index_ = INT64_MIN;
  const Week* last_week_ = nullptr;
};

}  // namespace pomly::stats
