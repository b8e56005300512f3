/*
 * Sorts a report's records in place by name, in byte, calendar or natural order. The month and
 * weekday sorts share one helper, which turns both names into numbers at each comparison, and the
 * natural sort leaves the decision to NaturalLess. Records that compare equal keep the order they
 * came in.
 */
#include "stats/sort.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "internal/timeutil/calendar.h"

namespace pomly::stats {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the run of digits at the front of s.
size_t digitRun(std::string_view s) {
  size_t n = 0;
  while (n < s.size() && isDigit(s[n])) ++n;
  return n;
}

// Sorts by a number that rank gives each name (stable).
template <typename Rank>
void sortByRank(std::vector<Record>& records, Rank&& rank) {
  std::stable_sort(records.begin(), records.end(),
                   [&](const Record& a, const Record& b) { return rank(a.name) < rank(b.name); });
}

}  // namespace

void sortByName(std::vector<Record>& records) {
  std::stable_sort(records.begin(), records.end(),
                   [](const Record& a, const Record& b) { return a.name < b.name; });
}

void sortMonths(std::vector<Record>& records) {
  sortByRank(records, [](std::string_view name) {
    // A name that matches no month leaves the loop with 13, one past December.
    int m = 1;
    while (m <= 12 && timeutil::MonthName(m) != name) ++m;
    return m;
  });
}

void sortWeekdays(std::vector<Record>& records) {
  sortByRank(records, [](std::string_view name) {
    int d = 0;
    while (d < 7 && timeutil::WeekdayName(d) != name) ++d;
    return d;
  });
}

void sortNatural(std::vector<Record>& records) {
  std::stable_sort(records.begin(), records.end(),
                   [](const Record& a, const Record& b) { return NaturalLess(a.name, b.name); });
}

bool NaturalLess(std::string_view a, std::string_view b) {
  for (;;) {
    // Stops at a digit even where both texts agree, so that numbers are compared whole: "a12" and
    // "a13" meet as 12 and 13.
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i] && !isDigit(a[i])) ++i;
    a.remove_prefix(i);
    b.remove_prefix(i);
    if (a.empty()) return !b.empty();
    const size_t run_a = digitRun(a);
    const size_t run_b = digitRun(b);
    if (run_a > 0 && run_b > 0) {
      uint64_t na = 0;
      uint64_t nb = 0;
      // A run too large for 64 bits fails to read, and the byte comparison below decides.
      const bool read_a = std::from_chars(a.data(), a.data() + run_a, na).ec == std::errc();
      const bool read_b = std::from_chars(b.data(), b.data() + run_b, nb).ec == std::errc();
      if (read_a && read_b) {
        if (na != nb) return na < nb;
        // If either text ends with its number, the bytes decide: "07" comes before "7", and "7"
        // before "7a".
        if (a.size() > run_a && b.size() > run_b) {
          a.remove_prefix(run_a);
          b.remove_prefix(run_b);
          continue;
        }
      }
    }
    return a < b;
  }
}

}  // namespace pomly::stats
