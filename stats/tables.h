// The six tables of time per unit while they are being filled: sums in plain
// arrays indexed by hour, weekday, month, date, year and ISO week, so that a
// minute walk adds to a slot instead of formatting and looking up a text key;
// turned into the report's keyed tables once at the end.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "stats/calendar.h"
#include "stats/stats.h"

namespace pomly::stats {

// Which table a stretch is credited to; kAll credits all six.
enum class Kind { kAll, kYearly, kMonthly, kWeekly, kWeekday, kDaily, kHourly };

// The unit whose boundaries change the key of kind's table (or, for kAll, of
// any table).
[[nodiscard]] Unit UnitOf(Kind kind);

// a + b as signed 64-bit integers that wrap around rather than overflow, as
// sums of durations do in the report.
[[nodiscard]] inline int64_t WrapAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

// Sums under integer keys (day numbers, years, ISO weeks) that lie close
// together; a key is present once it has been added to, even with 0.
class DenseSums {
 public:
  void Add(int64_t key, int64_t ns) {
    // Unsigned: a key below base_ wraps to a large index and takes the slow path.
    const auto at = static_cast<uint64_t>(key - base_);
    Slot& s = at < slots_.size() ? slots_[at] : grow(key);
    s.ns = WrapAdd(s.ns, ns);
    s.present = true;
  }
  // Calls fn(key, ns) for every present key, in ascending order.
  template <typename Fn>
  void ForEach(Fn&& fn) const {
    for (size_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i].present) fn(base_ + static_cast<int64_t>(i), slots_[i].ns);
    }
  }

 private:
  struct Slot {
    int64_t ns = 0;
    bool present = false;
  };
  // The slot of a key outside the slots so far, made room for.
  Slot& grow(int64_t key);

  int64_t base_ = 0;
  std::vector<Slot> slots_;
};

class Tables {
 public:
  // Prepares the tables for the period [start, end] (init): hourly and
  // weekday hold every key at 0, daily every date (in start's zone) from
  // start's date on whose first instant is before end, a date the zone
  // skipped excluded, and only the dates from first_day to last_day (day
  // numbers since 1970-01-01); the others nothing.
  void Init(CalendarCache& cal, const timeutil::Instant& start, const timeutil::Instant& end,
            int64_t first_day, int64_t last_day);

  // Adds ns to kind's table (or all six) under the keys of the fields c.
  void Add(Kind kind, const CivilFields& c, int64_t ns);

  // The tables with their text keys.
  [[nodiscard]] Aggregates Publish() const;

 private:
  std::array<int64_t, 24> hourly_{};
  std::array<int64_t, 7> weekday_{};
  std::array<int64_t, 12> monthly_{};
  std::array<bool, 12> monthly_present_{};
  DenseSums daily_;   // by day number since 1970-01-01
  DenseSums yearly_;  // by year
  DenseSums weekly_;  // by ISO year * 64 + ISO week
};

}  // namespace pomly::stats
