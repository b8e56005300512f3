// Reading fixed runs of decimal digits, for the readers of stored records that
// take a time apart tens of thousands of times per command: two digits with
// one check, eight with a few word operations instead of a loop per digit.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace pomly::text {

// The two decimal digits at p as a number, or false if either isn't a digit.
inline bool TwoDigits(const char* p, int& out) {
  const auto a = static_cast<unsigned>(p[0] - '0');
  const auto b = static_cast<unsigned>(p[1] - '0');
  if (a > 9 || b > 9) return false;
  out = static_cast<int>(a * 10 + b);
  return true;
}

// The eight decimal digits at p (eight readable bytes) as a number, or false
// if any isn't a digit.
inline bool EightDigits(const char* p, uint32_t& out) {
  if constexpr (std::endian::native != std::endian::little) {
    uint32_t v = 0;
    for (int i = 0; i < 8; ++i) {
      const auto d = static_cast<unsigned>(p[i] - '0');
      if (d > 9) return false;
      v = v * 10 + d;
    }
    out = v;
    return true;
  } else {
    uint64_t x;
    std::memcpy(&x, p, sizeof x);
    // Each byte is 0x30..0x39 exactly when its high half is 3 and adding 6
    // to it leaves the high half at 3.
    const uint64_t high = x & 0xF0F0F0F0F0F0F0F0;
    const uint64_t carried = (x + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0;
    if (high != 0x3030303030303030 || carried != 0x3030303030303030) return false;
    // The first digit is the lowest byte: pair the digits into two-digit
    // numbers, then those into four-digit ones, then the two halves.
    x -= 0x3030303030303030;
    x = (x * 10 + (x >> 8)) & 0x00FF00FF00FF00FF;
    x = (x * 100 + (x >> 16)) & 0x0000FFFF0000FFFF;
    x = (x * 10000 + (x >> 32)) & 0xFFFFFFFF;
    out = static_cast<uint32_t>(x);
    return true;
  }
}

// A fraction of a second after its ".": p points at its first digit and end
// bounds the text. Reads up to nine digits into nanoseconds (fewer digits are
// scaled up) and sets digits to how many there were; the caller decides
// whether none, or more than nine, is acceptable (p + digits is then not past
// the fraction). Gives the position after the digits read.
inline const char* ScanFraction(const char* p, const char* end, int64_t& nanos, int& digits) {
  uint32_t first8;
  if (end - p >= 9 && EightDigits(p, first8)) {
    const auto ninth = static_cast<unsigned>(p[8] - '0');
    if (ninth <= 9) {
      nanos = static_cast<int64_t>(first8) * 10 + ninth;
      digits = 9;
      return p + 9;
    }
    nanos = static_cast<int64_t>(first8) * 10;
    digits = 8;
    return p + 8;
  }
  int64_t v = 0;
  int n = 0;
  for (; n < 9 && p < end && static_cast<unsigned>(*p - '0') <= 9; ++n, ++p)
    v = v * 10 + (*p - '0');
  digits = n;
  for (; n < 9; ++n) v *= 10;
  nanos = v;
  return p;
}

}  // namespace pomly::text
