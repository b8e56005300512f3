/*
 * Turns unix seconds into calendar fields and boundaries by arithmetic on a zone's offset. A fixed
 * zone supplies its offset directly; for the local zone, week fills a table of offset segments the
 * first time a week is touched, and later questions read it. Civil and RunEnd both add the offset
 * to get a local clock reading, split it into days and seconds, and work from there. Lookups also
 * write the remembered week and date, so even a plain question changes the cache.
 */
#include "stats/calendar.h"

#include <date/date.h>
#include <date/iso_week.h>

#include <algorithm>

#include "internal/timeutil/calendar.h"
#include "internal/timeutil/day_start.h"
#include "internal/timeutil/local_zone.h"

namespace pomly::stats {
namespace {

constexpr int64_t kDay = 86'400;

date::sys_days sysDays(int64_t days) { return date::sys_days{date::days{days}}; }

int64_t daysOf(const date::year_month_day& ymd) {
  return date::sys_days{ymd}.time_since_epoch().count();
}

}  // namespace

const CalendarCache::Week& CalendarCache::week(int64_t index) {
  // last_index_ starts at INT64_MIN, which no second divided by kWeek can reach, so last_week_ is
  // set whenever this matches.
  if (index == last_index_) return *last_week_;
  auto [it, added] = weeks_.try_emplace(index);
  Week& w = it->second;
  if (added) {
    // The offsets at the week's first and last second; while they differ,
    // search for the second at which the current one ends. Two changes that
    // cancel out within one week are not seen (no zone has them).
    const int64_t lo = index * kWeek;
    const int64_t hi = lo + kWeek - 1;
    const int32_t last = timeutil::LocalOffsetAt(hi);
    w.segments[0] = {lo, timeutil::LocalOffsetAt(lo)};
    w.count = 1;
    // In a week that starts and ends on the same offset this loop doesn't run, and two offset
    // lookups are the whole cost.
    while (w.segments[w.count - 1].offset != last && w.count < kMaxSegments) {
      // off(a) is the current offset, off(b) is not.
      int64_t a = w.segments[w.count - 1].from;
      int64_t b = hi;
      const int32_t current = w.segments[w.count - 1].offset;
      // Halves the gap until b is the second right after a, the first with another offset. A
      // week's 604799 seconds take about 20 rounds.
      while (b - a > 1) {
        const int64_t mid = a + (b - a) / 2;
        if (timeutil::LocalOffsetAt(mid) == current) {
          a = mid;
        } else {
          b = mid;
        }
      }
      // The offset is asked for at b rather than taken from last: with two changes in the week, b
      // may start an offset in between, and the loop goes on from there.
      w.segments[w.count++] = {b, timeutil::LocalOffsetAt(b)};
    }
  }
  last_index_ = index;
  last_week_ = &w;  // nodes of an unordered_map stay where they are
  return w;
}

int32_t CalendarCache::localOffset(int64_t unix) {
  const Week& w = week(timeutil::FloorDiv(unix, kWeek));
  // Scans from the latest segment back. Segment 0 starts with the week, so the scan ends there at
  // the latest.
  int i = w.count - 1;
  while (i > 0 && w.segments[i].from > unix) --i;
  return w.segments[i].offset;
}

int64_t CalendarCache::nextLocalChange(int64_t unix, int64_t limit) {
  const int32_t current = localOffset(unix);
  for (int64_t index = timeutil::FloorDiv(unix, kWeek); index * kWeek < limit; ++index) {
    const Week& w = week(index);
    for (int i = 0; i < w.count; ++i) {
      const Segment& s = w.segments[i];
      // Every week opens with a segment of its own, even when the offset carries on, so a start
      // after unix is a change only if the offset differs too.
      if (s.from > unix && s.from < limit && s.offset != current) return s.from;
    }
  }
  return limit;
}

int32_t CalendarCache::OffsetAt(timeutil::Zone zone, int64_t unix) {
  return zone.is_local() ? localOffset(unix) : zone.fixed_offset();
}

CivilFields CalendarCache::Civil(timeutil::Zone zone, int64_t unix) {
  const int32_t offset = OffsetAt(zone, unix);
  const int64_t local = unix + offset;
  // Rounding down keeps times before the epoch right: local -1 is day -1, second 86399, hour 23.
  const int64_t days = timeutil::FloorDiv(local, kDay);
  // Instants come in runs on the same date: its fields are kept.
  if (days != date_.days) {
    date_.days = days;
    const date::sys_days sd = sysDays(days);
    const date::year_month_day ymd{sd};
    date_.year = static_cast<int>(ymd.year());
    date_.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    date_.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    date_.weekday = static_cast<int>(date::weekday{sd}.c_encoding());
    const iso_week::year_weeknum_weekday iso{sd};
    date_.iso_year = static_cast<int>(iso.year());
    date_.iso_week = static_cast<int>(static_cast<unsigned>(iso.weeknum()));
  }
  // Offset and time of day go into the copy. date_ depends on the local day number alone, so calls
  // for different zones can share it.
  CivilFields c = date_;
  c.offset = offset;
  c.seconds = static_cast<int32_t>(local - days * kDay);
  c.hour = c.seconds / 3600;
  return c;
}

int64_t CalendarCache::RunEnd(timeutil::Zone zone, int64_t unix, Unit unit, int64_t limit) {
  const int32_t offset = OffsetAt(zone, unix);
  const int64_t local = unix + offset;
  const int64_t days = timeutil::FloorDiv(local, kDay);
  int64_t next = 0;  // the next boundary on the zone's clock
  switch (unit) {
    case Unit::kHour:
      // At unix 0 with an offset of 19800 (5:30), local hour 5 ends at 21600, which is unix 1800
      // once the offset is taken off below.
      next = (timeutil::FloorDiv(local, 3600) + 1) * 3600;
      break;
    case Unit::kDay:
      next = (days + 1) * kDay;
      break;
    case Unit::kIsoWeek: {
      // Weeks start on Monday; 1970-01-01 was a Thursday.
      const int64_t from_monday = timeutil::FloorMod(days + 3, 7);
      // Day 0 gives from_monday 3 and so day 4, Monday 5 January 1970.
      next = (days - from_monday + 7) * kDay;
      break;
    }
    case Unit::kMonth: {
      const date::year_month_day ymd{sysDays(days)};
      // Steps by month before a day is chosen, so 31 January leads to 1 February and December
      // rolls into the next year.
      const date::year_month next_month = ymd.year() / ymd.month() + date::months{1};
      next = daysOf(next_month / 1) * kDay;
      break;
    }
    case Unit::kYear: {
      const date::year_month_day ymd{sysDays(days)};
      next = daysOf((ymd.year() + date::years{1}) / 1 / 1) * kDay;
      break;
    }
  }
  // This assumes that the offset at unix still holds at the boundary. In the local zone it may
  // not, so the search below returns an earlier change if there is one.
  const int64_t boundary = std::min(next - offset, limit);
  if (!zone.is_local()) return boundary;
  return nextLocalChange(unix, boundary);
}

int64_t CalendarCache::DayStart(timeutil::Zone zone, int64_t days) {
  if (!zone.is_local()) return days * kDay - zone.fixed_offset();
  // A local midnight may be skipped or shifted by a clock change, so the search is left to
  // StartOfDate, with its offset lookups going through this cache.
  return timeutil::StartOfDate(days, [this](int64_t unix) { return localOffset(unix); });
}

}  // namespace pomly::stats
