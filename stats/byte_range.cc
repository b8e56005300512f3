#include "stats/byte_range.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>

#include "internal/text/text.h"

namespace pomly::stats {
namespace {

// A run of decimal digits; the largest value when it doesn't fit. nullopt
// for anything else, the empty text too.
std::optional<uint64_t> digits(std::string_view s) {
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto d = static_cast<uint64_t>(c - '0');
    v = v > (kMax - d) / 10 ? kMax : v * 10 + d;
  }
  return v;
}

// HTTP's optional white space around list elements.
constexpr std::string_view kOptionalSpace = " \t";

bool isBytesUnit(std::string_view unit) {
  constexpr std::string_view kBytes = "bytes";
  return unit.size() == kBytes.size() &&
         std::equal(unit.begin(), unit.end(), kBytes.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

// One range-spec ("a-b", "a-" or "-n"): nullopt when it doesn't parse, else
// whether the file satisfies it and the part it names.
struct Spec {
  bool satisfiable = false;
  uint64_t first = 0;
  uint64_t last = 0;
};
std::optional<Spec> readSpec(std::string_view spec, uint64_t size) {
  const std::size_t dash = spec.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::string_view a = spec.substr(0, dash);
  const std::string_view b = spec.substr(dash + 1);
  if (a.empty()) {  // the last n bytes
    const auto n = digits(b);
    if (!n) return std::nullopt;
    if (*n == 0 || size == 0) return Spec{};
    return Spec{true, size - std::min(*n, size), size - 1};
  }
  const auto first = digits(a);
  if (!first) return std::nullopt;
  std::optional<uint64_t> last = std::numeric_limits<uint64_t>::max();
  if (!b.empty()) last = digits(b);
  if (!last || *last < *first) return std::nullopt;
  if (*first >= size) return Spec{};
  return Spec{true, *first, std::min(*last, size - 1)};
}

}  // namespace

RangeAnswer ReadRange(std::string_view header, uint64_t size) {
  const std::size_t eq = header.find('=');
  if (!isBytesUnit(header.substr(0, eq))) return {};
  constexpr RangeAnswer kRefused{RangeAnswer::Kind::kUnsatisfiable};
  if (eq == std::string_view::npos) return kRefused;
  std::string_view set = header.substr(eq + 1);
  int specs = 0;
  std::optional<Spec> satisfiable;
  // A comma-separated list; empty elements are allowed and skipped.
  while (true) {
    const std::size_t comma = set.find(',');
    const std::string_view element = text::Trim(set.substr(0, comma), kOptionalSpace);
    if (!element.empty()) {
      const std::optional<Spec> spec = readSpec(element, size);
      if (!spec) return kRefused;
      ++specs;
      if (spec->satisfiable) satisfiable = spec;
    }
    if (comma == std::string_view::npos) break;
    set.remove_prefix(comma + 1);
  }
  if (!satisfiable) return kRefused;
  if (specs > 1) return {};
  return {RangeAnswer::Kind::kPart, satisfiable->first, satisfiable->last};
}

}  // namespace pomly::stats
