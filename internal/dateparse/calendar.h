// The calendar arithmetic behind the date reader: checked dates and clock
// times, and moving an instant by a span of calendar months, calendar days and
// elapsed time. Results stay within the years 1 to 9999, which every stored
// and shown form of an instant can hold.
#pragma once

#include <cstdint>
#include <optional>

#include "internal/timeutil/instant.h"

namespace pomly::dateparse {

inline constexpr int kMinYear = 1;
inline constexpr int kMaxYear = 9999;

struct Date {
  int year = 1;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
};

struct TimeOfDay {
  int hour = 0;  // 0..23
  int minute = 0;
  int second = 0;
  int32_t nanos = 0;
};

// An amount to move by. Calendar months apply first, then calendar days, both
// keeping the clock time, then the elapsed nanoseconds.
struct Span {
  int64_t months = 0;
  int64_t days = 0;
  int64_t nanos = 0;
};

// True when the date exists in the proleptic Gregorian calendar and its year
// lies in kMinYear..kMaxYear.
[[nodiscard]] bool ValidDate(const Date& d);

// The local calendar date of t.
[[nodiscard]] Date LocalDate(const timeutil::Instant& t);

// The date days calendar days after d (before, when negative); nullopt when
// that leaves the supported years.
[[nodiscard]] std::optional<Date> AddDays(const Date& d, int64_t days);

// The instant at which the date and time occur in zone (a valid date is
// required). A local time that a DST change skips or repeats resolves as
// Instant::FromCivil does.
[[nodiscard]] timeutil::Instant At(const Date& d, const TimeOfDay& t, timeutil::Zone zone);

// now moved by span, in the local zone without a monotonic reading; nullopt
// when the result leaves the supported years.
[[nodiscard]] std::optional<timeutil::Instant> Move(const timeutil::Instant& now, const Span& span);

}  // namespace pomly::dateparse
