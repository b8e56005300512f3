// The named reporting periods that the session commands and statistics accept
// ("today", "7days", "all-time", ...) and the time range each one stands for,
// counted in local calendar days so that days of 23 or 25 hours are whole days.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "internal/timeutil/instant.h"

namespace pomly::timeutil {

enum class Period {
  kAllTime,
  kToday,
  kYesterday,
  k7Days,
  k14Days,
  k30Days,
  k90Days,
  k180Days,
  k365Days,
};

// Every period, in the order in which they are listed to users.
inline constexpr std::array<Period, 9> kPeriods = {
    Period::kAllTime, Period::kToday,  Period::kYesterday, Period::k7Days,   Period::k14Days,
    Period::k30Days,  Period::k90Days, Period::k180Days,   Period::k365Days,
};

// The period's name as typed on the command line: "all-time", "today",
// "yesterday", "7days", "14days", "30days", "90days", "180days", "365days".
[[nodiscard]] std::string_view PeriodName(Period p);

// The period's first day relative to today, in calendar days: 0 for "today"
// and "all-time", -1 for "yesterday", -6 for "7days" (today and the six days
// before it), and so on.
[[nodiscard]] int PeriodDayOffset(Period p);

// The period named exactly name (case matters, no blanks); nullopt otherwise.
[[nodiscard]] std::optional<Period> PeriodFromName(std::string_view name);

struct TimeRange {
  Instant start;
  Instant end;
};

// The range a period covers when now is the current time, in now's zone
// (callers pass a local instant):
//   all-time   the zero instant to 23:59:59 today
//   today      00:00:00 today to 23:59:59 today
//   yesterday  00:00:00 yesterday to 23:59:59 yesterday
//   Ndays      00:00:00 of the day N-1 calendar days before today to 23:59:59 today
// Neither bound carries a monotonic reading.
[[nodiscard]] TimeRange GetTimeRange(Period p, const Instant& now);

}  // namespace pomly::timeutil
