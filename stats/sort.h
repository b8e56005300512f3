// The orders of the report's lists: by name, by month, by weekday, and the
// natural order that puts week keys such as "2024-W2" before "2024-W10".
#pragma once

#include <string_view>
#include <vector>

#include "stats/stats.h"

namespace pomly::stats {

// Stable, ascending by name compared byte-wise: chronological for the keys of
// the hourly, daily and yearly tables.
void sortByName(std::vector<Record>& records);

// By month number, "January" first; names that are no month go last.
void sortMonths(std::vector<Record>& records);

// By weekday, "Sunday" first; names that are no weekday go last.
void sortWeekdays(std::vector<Record>& records);

// Stable, ascending by NaturalLess of the names.
void sortNatural(std::vector<Record>& records);

// Natural order of texts: runs of decimal digits compare as numbers, the rest
// byte-wise. Repeatedly: drop the common text up to the first difference or
// digit; a used-up a is less exactly when b is not used up; when both go on
// with digit runs that read as unsigned 64-bit numbers and differ, the smaller
// is less; equal numbers with text after both runs drop the runs and go on;
// anything else compares the rest byte-wise.
[[nodiscard]] bool NaturalLess(std::string_view a, std::string_view b);

}  // namespace pomly::stats
