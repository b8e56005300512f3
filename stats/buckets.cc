/*
 * Sums a day-keyed table into labelled bars. A key is parsed to a date, the date is rendered as
 * the label of its day, ISO week, month or year, and that label doubles as the grouping key: a row
 * joins the last bucket when the labels match and opens a new one otherwise. One pass is enough
 * because rows arrive in date order, and the label format therefore decides what is merged.
 */
#include "stats/buckets.h"

#include <date/date.h>
#include <date/iso_week.h>
#include <fmt/format.h>

#include <charconv>
#include <optional>
#include <string_view>

namespace pomly::stats {
namespace {

constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The date of a daily key "2024-01-15"; nullopt for anything else.
std::optional<date::year_month_day> parseDate(std::string_view key) {
  if (key.size() != 10 || key[4] != '-' || key[7] != '-') return std::nullopt;
  int y = 0;
  unsigned m = 0;
  unsigned d = 0;
  const char* s = key.data();
  // The number must fill its whole field, so the end pointer is checked: "2024-1x-15" yields month
  // 1 but stops at the x.
  if (std::from_chars(s, s + 4, y).ptr != s + 4 || std::from_chars(s + 5, s + 7, m).ptr != s + 7 ||
      std::from_chars(s + 8, s + 10, d).ptr != s + 10) {
    return std::nullopt;
  }
  const date::year_month_day ymd{date::year{y}, date::month{m}, date::day{d}};
  // Turns away dates such as 2023-02-29, and months outside 1 to 12, which would index outside
  // kMonths in label.
  if (!ymd.ok()) return std::nullopt;
  return ymd;
}

std::string label(const date::year_month_day& ymd, BucketUnit unit) {
  const int year = static_cast<int>(ymd.year());
  const unsigned month = static_cast<unsigned>(ymd.month());
  switch (unit) {
    case BucketUnit::kDay: {
      const date::weekday wd{date::sys_days{ymd}};
      return fmt::format("{} {:02}-{:02}", kWeekdays[wd.c_encoding()], month,
                         static_cast<unsigned>(ymd.day()));
    }
    case BucketUnit::kWeek: {
      // The week goes with the ISO year, not the calendar year: 2024-12-30 is in 2025-W01.
      const iso_week::year_weeknum_weekday iso{date::sys_days{ymd}};
      return fmt::format("{}-W{:02}", static_cast<int>(iso.year()),
                         static_cast<unsigned>(iso.weeknum()));
    }
    case BucketUnit::kMonth:
      return fmt::format("{} {}", kMonths[month - 1], year);
    case BucketUnit::kYear:
      return fmt::format("{}", year);
  }
  return "";
}

}  // namespace

// Bounds are inclusive. 182 days are 26 weeks, which touch 27 ISO weeks when they start midweek;
// 1096 is 3 * 365 + 1, three years with a leap day.
BucketUnit UnitForDays(size_t days) {
  if (days <= 31) return BucketUnit::kDay;
  if (days <= 182) return BucketUnit::kWeek;
  if (days <= 1096) return BucketUnit::kMonth;
  return BucketUnit::kYear;
}

const char* UnitName(BucketUnit unit) {
  switch (unit) {
    case BucketUnit::kDay:
      return "day";
    case BucketUnit::kWeek:
      return "week";
    case BucketUnit::kMonth:
      return "month";
    case BucketUnit::kYear:
      return "year";
  }
  return "";
}

std::vector<Bucket> Buckets(const Table& daily, BucketUnit unit) {
  // The table iterates in date order, so a unit's dates come together.
  std::vector<Bucket> buckets;
  for (const auto& [key, duration] : daily) {
    const std::optional<date::year_month_day> ymd = parseDate(key);
    if (!ymd) continue;
    std::string name = label(*ymd, unit);
    // A row of zero duration still opens a bucket. The move comes after the comparison, which
    // needs name intact.
    if (buckets.empty() || buckets.back().label != name) buckets.push_back({std::move(name), {}});
    buckets.back().duration += duration;
  }
  return buckets;
}

}  // namespace pomly::stats
