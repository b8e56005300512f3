// The English words the date reader knows: month and weekday names with their
// usual abbreviations, and the units of a span ("mins", "hrs", "weeks", ...).
#pragma once

#include <optional>

#include "internal/dateparse/tokens.h"

namespace pomly::dateparse {

enum class Unit { kSecond, kMinute, kHour, kDay, kWeek, kMonth, kYear };

// Each takes one word naming the thing and returns its value; on no match the
// cursor stays where it was.
[[nodiscard]] std::optional<int> TakeMonth(Cursor& cur);    // 1 = January
[[nodiscard]] std::optional<int> TakeWeekday(Cursor& cur);  // 0 = Sunday, as Civil::weekday
[[nodiscard]] std::optional<Unit> TakeUnit(Cursor& cur);

}  // namespace pomly::dateparse
