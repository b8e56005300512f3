#include "internal/timeutil/period.h"

#include "internal/timeutil/calendar.h"

namespace pomly::timeutil {

namespace {

struct PeriodInfo {
  std::string_view name;
  int day_offset;
};

// Indexed by Period.
constexpr std::array<PeriodInfo, 9> kInfo = {{
    {"all-time", 0},
    {"today", 0},
    {"yesterday", -1},
    {"7days", -6},
    {"14days", -13},
    {"30days", -29},
    {"90days", -89},
    {"180days", -179},
    {"365days", -364},
}};

const PeriodInfo& info(Period p) { return kInfo[static_cast<size_t>(p)]; }

// 00:00:00 of the calendar day that lies days calendar days from t's day, in
// t's zone. Going through the date (not t less days*24h) keeps days of 23 or
// 25 hours whole.
Instant dayStart(const Instant& t, int days) {
  const Civil c = t.ToCivil();
  return RoundToStart(Instant::FromCivil(c.year, c.month, c.day + days, 12, 0, 0, 0, t.zone()));
}

}  // namespace

std::string_view PeriodName(Period p) { return info(p).name; }

int PeriodDayOffset(Period p) { return info(p).day_offset; }

std::optional<Period> PeriodFromName(std::string_view name) {
  for (Period p : kPeriods) {
    if (PeriodName(p) == name) return p;
  }
  return std::nullopt;
}

TimeRange GetTimeRange(Period p, const Instant& now) {
  switch (p) {
    case Period::kAllTime:
      return {Instant::Zero(), RoundToEnd(now)};
    case Period::kYesterday: {
      const Instant day = dayStart(now, -1);
      return {day, RoundToEnd(day)};
    }
    default:
      return {dayStart(now, PeriodDayOffset(p)), RoundToEnd(now)};
  }
}

}  // namespace pomly::timeutil
