/*
 * Recognises month, weekday and unit words by linear search in constant tables. The three public
 * functions share one template and differ only in the table they pass. Only whole words match, so
 * "mond" is not read as Monday, and an unknown word stays unconsumed for the caller's next
 * alternative.
 */
#include "internal/dateparse/words.h"

#include <array>
#include <string_view>

namespace pomly::dateparse {

namespace {

// One spelling and its value. The spelling must be lower case, since tokens are lower-cased and
// compared exactly.
template <typename T>
struct Named {
  std::string_view word;
  T value;
};

// The array size must follow the number of rows: an extra row doesn't compile, while a missing one
// leaves an empty entry at the end.
constexpr std::array<Named<int>, 24> kMonths{{
    {"january", 1},   {"jan", 1},   {"february", 2},  {"feb", 2},      {"march", 3},
    {"mar", 3},       {"april", 4}, {"apr", 4},       {"may", 5},      {"june", 6},
    {"jun", 6},       {"july", 7},  {"jul", 7},       {"august", 8},   {"aug", 8},
    {"september", 9}, {"sep", 9},   {"sept", 9},      {"october", 10}, {"oct", 10},
    {"november", 11}, {"nov", 11},  {"december", 12}, {"dec", 12},
}};

constexpr std::array<Named<int>, 17> kWeekdays{{
    {"sunday", 0},
    {"sun", 0},
    {"monday", 1},
    {"mon", 1},
    {"tuesday", 2},
    {"tue", 2},
    {"tues", 2},
    {"wednesday", 3},
    {"wed", 3},
    {"thursday", 4},
    {"thu", 4},
    {"thur", 4},
    {"thurs", 4},
    {"friday", 5},
    {"fri", 5},
    {"saturday", 6},
    {"sat", 6},
}};

// "m" is minutes and "mo" months, as in "5m ago" and "2mo ago".
constexpr std::array<Named<Unit>, 32> kUnits{{
    {"s", Unit::kSecond},       {"sec", Unit::kSecond},     {"secs", Unit::kSecond},
    {"second", Unit::kSecond},  {"seconds", Unit::kSecond}, {"m", Unit::kMinute},
    {"min", Unit::kMinute},     {"mins", Unit::kMinute},    {"minute", Unit::kMinute},
    {"minutes", Unit::kMinute}, {"h", Unit::kHour},         {"hr", Unit::kHour},
    {"hrs", Unit::kHour},       {"hour", Unit::kHour},      {"hours", Unit::kHour},
    {"d", Unit::kDay},          {"day", Unit::kDay},        {"days", Unit::kDay},
    {"w", Unit::kWeek},         {"wk", Unit::kWeek},        {"wks", Unit::kWeek},
    {"week", Unit::kWeek},      {"weeks", Unit::kWeek},     {"mo", Unit::kMonth},
    {"mos", Unit::kMonth},      {"month", Unit::kMonth},    {"months", Unit::kMonth},
    {"y", Unit::kYear},         {"yr", Unit::kYear},        {"yrs", Unit::kYear},
    {"year", Unit::kYear},      {"years", Unit::kYear},
}};

template <typename T, size_t N>
std::optional<T> take(Cursor& cur, const std::array<Named<T>, N>& table) {
  // TakeAnyWord moves past any word, known or not. Running it on Attempt's copy keeps cur in place
  // when the table lacks the word.
  return Attempt(cur, [&](Cursor& c) -> std::optional<T> {
    const std::optional<std::string_view> word = c.TakeAnyWord();
    if (!word) return std::nullopt;
    for (const Named<T>& entry : table) {
      // Attempt tests whether the optional holds a value, not the value itself, so Sunday's 0
      // still counts as a match.
      if (entry.word == *word) return entry.value;
    }
    return std::nullopt;
  });
}

}  // namespace

std::optional<int> TakeMonth(Cursor& cur) { return take(cur, kMonths); }
std::optional<int> TakeWeekday(Cursor& cur) { return take(cur, kWeekdays); }
std::optional<Unit> TakeUnit(Cursor& cur) { return take(cur, kUnits); }

}  // namespace pomly::dateparse
