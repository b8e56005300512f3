#include "internal/settings/duration_text.h"

#include <cstdint>
#include <limits>

namespace pomly::settings {
namespace {

using std::chrono::nanoseconds;

constexpr uint64_t kMaxMagnitude = uint64_t{1} << 63;  // |INT64_MIN|

// Nanoseconds per unit, or 0 when text does not start with a unit. *len is
// the unit's length in bytes.
uint64_t unitAt(std::string_view text, size_t* len) {
  struct Unit {
    std::string_view name;
    uint64_t ns;
  };
  // Longer names first so "ms" is not read as "m" followed by "s".
  static constexpr Unit kUnits[] = {
      {"ns", 1},
      {"us", 1'000},
      {"\xC2\xB5s", 1'000},  // micro sign
      {"\xCE\xBCs", 1'000},  // Greek small letter mu
      {"ms", 1'000'000},
      {"s", 1'000'000'000},
      {"m", 60'000'000'000},
      {"h", 3'600'000'000'000},
  };
  for (const Unit& u : kUnits) {
    if (text.substr(0, u.name.size()) == u.name) {
      *len = u.name.size();
      return u.ns;
    }
  }
  return 0;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<nanoseconds> ParseDuration(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text == "0") return nanoseconds(0);
  if (text.empty()) return std::nullopt;

  uint64_t total = 0;
  while (!text.empty()) {
    // Whole part, with overflow check.
    uint64_t whole = 0;
    size_t i = 0;
    bool whole_overflow = false;
    while (i < text.size() && isDigit(text[i])) {
      uint64_t d = static_cast<uint64_t>(text[i] - '0');
      if (whole > (kMaxMagnitude - d) / 10) whole_overflow = true;
      if (!whole_overflow) whole = whole * 10 + d;
      ++i;
    }
    const bool had_whole = i > 0;
    // Fraction: kept as digits over a power of ten, extra digits dropped once
    // they no longer fit (they are below a nanosecond anyway).
    uint64_t frac = 0;
    double scale = 1;
    bool had_frac = false;
    if (i < text.size() && text[i] == '.') {
      ++i;
      const size_t start = i;
      bool frac_full = false;
      while (i < text.size() && isDigit(text[i])) {
        if (!frac_full && frac <= (std::numeric_limits<uint64_t>::max() / 10) - 10) {
          frac = frac * 10 + static_cast<uint64_t>(text[i] - '0');
          scale *= 10;
        } else {
          frac_full = true;
        }
        ++i;
      }
      had_frac = i > start;
    }
    if (!had_whole && !had_frac) return std::nullopt;
    if (whole_overflow) return std::nullopt;

    size_t unit_len = 0;
    const uint64_t unit = unitAt(text.substr(i), &unit_len);
    if (unit == 0) return std::nullopt;
    text.remove_prefix(i + unit_len);

    if (whole > kMaxMagnitude / unit) return std::nullopt;
    uint64_t v = whole * unit;
    if (frac > 0) {
      v += static_cast<uint64_t>(static_cast<double>(frac) * (static_cast<double>(unit) / scale));
      if (v > kMaxMagnitude) return std::nullopt;
    }
    total += v;
    if (total > kMaxMagnitude) return std::nullopt;
  }
  if (negative) {
    return nanoseconds(total == kMaxMagnitude ? std::numeric_limits<int64_t>::min()
                                              : -static_cast<int64_t>(total));
  }
  if (total > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
  return nanoseconds(static_cast<int64_t>(total));
}

std::string FormatDuration(nanoseconds d) {
  const int64_t n = d.count();
  if (n == 0) return "0s";
  // Work on the magnitude so that INT64_MIN needs no special case.
  uint64_t u = n < 0 ? uint64_t{0} - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  std::string out = n < 0 ? "-" : "";
  const uint64_t hours = u / 3'600'000'000'000;
  u %= 3'600'000'000'000;
  const uint64_t minutes = u / 60'000'000'000;
  u %= 60'000'000'000;
  const uint64_t seconds = u / 1'000'000'000;
  uint64_t fraction = u % 1'000'000'000;
  if (hours > 0) out += std::to_string(hours) + "h";
  if (minutes > 0) out += std::to_string(minutes) + "m";
  if (seconds > 0 || fraction > 0) {
    out += std::to_string(seconds);
    if (fraction > 0) {
      std::string digits = std::to_string(fraction);
      digits.insert(0, 9 - digits.size(), '0');
      while (digits.back() == '0') digits.pop_back();
      out += "." + digits;
    }
    out += "s";
  }
  return out;
}

}  // namespace pomly::settings
