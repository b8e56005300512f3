/*
 * Converts int64 nanosecond counts to and from text and double seconds, and rounds them to
 * multiples. The formatter fills a stack buffer from its end towards its start, so its helpers
 * take the current start and return the new one. The parser builds an unsigned magnitude and
 * applies the sign last, which lets the most negative value through. Out of range, the parser
 * throws, while rounding and the conversion from double clamp.
 */
#include "internal/timeutil/duration.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "internal/errors/error.h"

namespace pomly::timeutil {
namespace {

constexpr uint64_t kNanosPerSecond = 1'000'000'000;

// Writes the fraction of v / 10^prec into the tail of buf (ending at end),
// without trailing zeros and without the point when the fraction is zero.
// Returns the new start and v / 10^prec.
char* fmtFrac(char* end, uint64_t& v, int prec) {
  // Digits come out lowest first, so zeros are skipped until the first nonzero one and kept after
  // it. With v = 1'500 and prec = 3 this writes ".5" and leaves v = 1 for fmtInt.
  bool print = false;
  for (int i = 0; i < prec; ++i) {
    const auto digit = static_cast<char>(v % 10);
    print = print || digit != 0;
    if (print) *--end = static_cast<char>('0' + digit);
    v /= 10;
  }
  if (print) *--end = '.';
  return end;
}

// Writes v in decimal, ending just before end, and returns the new start. Zero needs its own
// branch because the loop would write nothing.
char* fmtInt(char* end, uint64_t v) {
  if (v == 0) {
    *--end = '0';
    return end;
  }
  while (v > 0) {
    *--end = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  return end;
}

// The micro sign (U+00B5) and the Greek mu (U+03BC) look alike, so both mean microseconds.
std::optional<uint64_t> unitNanos(std::string_view unit) {
  if (unit == "ns") return 1;
  if (unit == "us" || unit == "\u00b5s" || unit == "\u03bcs") return 1'000;
  if (unit == "ms") return 1'000'000;
  if (unit == "s") return kNanosPerSecond;
  if (unit == "m") return 60 * kNanosPerSecond;
  if (unit == "h") return 3600 * kNanosPerSecond;
  return std::nullopt;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string FormatDuration(Duration d) {
  // The longest text, "-2562047h47m16.854775808s", takes 25 bytes.
  char buf[32];
  char* end = buf + sizeof buf;
  char* w = end;
  const int64_t n = d.count();
  const bool neg = n < 0;
  // Negating as unsigned also covers the most negative value.
  uint64_t u = neg ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  if (u < kNanosPerSecond) {
    int prec = 0;
    *--w = 's';
    if (u == 0) {
      *--w = '0';
      return std::string(w, end);
    }
    if (u < 1'000) {
      *--w = 'n';
    } else if (u < 1'000'000) {
      prec = 3;
      // The sign takes two bytes, which must stand in forward order although the buffer fills
      // backwards.
      w -= 2;
      w[0] = '\xc2';  // U+00B5 MICRO SIGN in UTF-8
      w[1] = '\xb5';
    } else {
      prec = 6;
      *--w = 'm';
    }
    w = fmtFrac(w, u, prec);
    w = fmtInt(w, u);
  } else {
    *--w = 's';
    // fmtFrac leaves whole seconds in u. For 95 minutes that is 5'700: "0s" is written, then 95
    // minutes give "35m" and "1h" to its left.
    w = fmtFrac(w, u, 9);
    w = fmtInt(w, u % 60);
    u /= 60;
    if (u > 0) {
      *--w = 'm';
      w = fmtInt(w, u % 60);
      u /= 60;
      if (u > 0) {
        *--w = 'h';
        w = fmtInt(w, u);
      }
    }
  }
  if (neg) *--w = '-';
  return std::string(w, end);
}

Duration ParseDuration(std::string_view text) {
  const std::string_view orig = text;
  auto invalid = [&]() { return Errorf(Code::kInvalid, "invalid duration \"{}\"", orig); };
  constexpr uint64_t kLimit = uint64_t{1} << 63;  // |most negative value|

  bool neg = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    neg = text[0] == '-';
    text.remove_prefix(1);
  }
  // Zero is the one number that needs no unit. The sign is already gone, so "-0" passes too.
  if (text == "0") return Duration(0);
  if (text.empty()) throw invalid();

  uint64_t total = 0;
  while (!text.empty()) {
    if (!(text[0] == '.' || isDigit(text[0]))) throw invalid();
    // The whole part.
    uint64_t v = 0;
    size_t i = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
      // Checked before multiplying, so v * 10 plus a digit can't wrap.
      if (v > kLimit / 10) throw invalid();
      v = v * 10 + static_cast<uint64_t>(text[i] - '0');
      if (v > kLimit) throw invalid();
    }
    const bool whole = i > 0;
    text.remove_prefix(i);
    // The fraction: digits beyond what a uint64 holds are ignored.
    uint64_t f = 0;
    double scale = 1;
    bool fraction = false;
    if (!text.empty() && text[0] == '.') {
      text.remove_prefix(1);
      size_t j = 0;
      bool overflow = false;
      for (; j < text.size() && isDigit(text[j]); ++j) {
        if (overflow) continue;
        // Once another digit might not fit, the rest are consumed but change neither f nor scale,
        // so f / scale stays a valid, shortened fraction.
        if (f > (std::numeric_limits<uint64_t>::max() - 9) / 10) {
          overflow = true;
          continue;
        }
        f = f * 10 + static_cast<uint64_t>(text[j] - '0');
        scale *= 10;
      }
      fraction = j > 0;
      text.remove_prefix(j);
    }
    // One side of the point may be empty ("1.s", ".5s"), but not both.
    if (!whole && !fraction) throw invalid();
    // The unit runs up to the next number.
    size_t k = 0;
    while (k < text.size() && text[k] != '.' && !isDigit(text[k])) ++k;
    if (k == 0) throw Errorf(Code::kInvalid, "missing unit in duration \"{}\"", orig);
    const std::string_view unit_text = text.substr(0, k);
    text.remove_prefix(k);
    const std::optional<uint64_t> unit = unitNanos(unit_text);
    if (!unit) {
      throw Errorf(Code::kInvalid, "unknown unit \"{}\" in duration \"{}\"", unit_text, orig);
    }
    // Dividing the limit first keeps the product from wrapping.
    if (v > kLimit / *unit) throw invalid();
    v *= *unit;
    if (f > 0) {
      // For "1.5h", f = 5 and scale = 10 add 1'800'000'000'000 to the hour already in v. The cast
      // drops any part of a nanosecond, so "0.1ns" adds nothing.
      v += static_cast<uint64_t>(static_cast<double>(f) * (static_cast<double>(*unit) / scale));
      if (v > kLimit) throw invalid();
    }
    total += v;
    if (total > kLimit) throw invalid();
  }
  if (neg) return Duration(static_cast<int64_t>(0 - total));
  // A magnitude of 2^63 fits only with a minus sign, which has returned above.
  if (total > kLimit - 1) throw invalid();
  return Duration(static_cast<int64_t>(total));
}

double Seconds(Duration d) {
  const int64_t n = d.count();
  // Split before converting, so the whole seconds are exact in a double. Both parts carry the sign
  // of n: -1.5s is -1 plus -0.5.
  const int64_t sec = n / static_cast<int64_t>(kNanosPerSecond);
  const int64_t nsec = n % static_cast<int64_t>(kNanosPerSecond);
  return static_cast<double>(sec) + static_cast<double>(nsec) / 1e9;
}

Duration FromSeconds(double seconds) {
  const double ns = seconds * 1e9;
  if (std::isnan(ns)) return Duration(0);
  // 2^63 as a double; anything at or past it doesn't fit.
  constexpr double kEdge = 9223372036854775808.0;
  // Converting an out-of-range double to an integer is undefined, so both ends, like NaN, are
  // caught before the cast.
  if (ns >= kEdge) return Duration(std::numeric_limits<int64_t>::max());
  if (ns <= -kEdge) return Duration(std::numeric_limits<int64_t>::min());
  return Duration(static_cast<int64_t>(ns));
}

Duration Round(Duration d, Duration m) {
  const int64_t n = d.count();
  const int64_t mm = m.count();
  if (mm <= 0) return d;
  int64_t r = n % mm;
  // r + r compared without overflow.
  auto less_than_half = [mm](int64_t x) {
    return static_cast<uint64_t>(x) + static_cast<uint64_t>(x) < static_cast<uint64_t>(mm);
  };
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  if (n < 0) {
    // The remainder takes the sign of n; its size is below mm, so negating can't overflow. For
    // -1500ms by 1s, r is 500ms, which isn't less than half, and the result moves out to -2s.
    r = -r;
    if (less_than_half(r)) return Duration(n + r);
    int64_t out;
    if (__builtin_sub_overflow(n, mm - r, &out)) return Duration(kMin);
    return Duration(out);
  }
  if (less_than_half(r)) return Duration(n - r);
  int64_t out;
  if (__builtin_add_overflow(n, mm - r, &out)) return Duration(kMax);
  return Duration(out);
}

Duration Truncate(Duration d, Duration m) {
  // Also keeps a zero m from reaching the division.
  if (m.count() <= 0) return d;
  return Duration(d.count() - d.count() % m.count());
}

}  // namespace pomly::timeutil
