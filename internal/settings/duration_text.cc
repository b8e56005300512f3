/*
 * Divides a nanosecond count into hours, minutes and seconds and joins the non-zero parts, with a
 * decimal fraction on the seconds.
 */
#include "internal/settings/duration_text.h"

#include <cstdint>

namespace pomly::settings {

std::string DurationText(timeutil::Duration d) {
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
      // to_string gives no leading zeros, so the fraction is padded to nine places before trailing
      // zeros go: 1 ms is 1000000, then 001000000, then 001, which gives "0.001s".
      digits.insert(0, 9 - digits.size(), '0');
      while (digits.back() == '0') digits.pop_back();
      out += "." + digits;
    }
    out += "s";
  }
  return out;
}

}  // namespace pomly::settings
