// Durations as people read and type them: "1h35m0s", "12m34.3s", "0s", and
// the seconds-as-double view that elapsed-time arithmetic and logs use.
#pragma once

#include <string>
#include <string_view>

#include "internal/timeutil/instant.h"

namespace pomly::timeutil {

// Hours, minutes and seconds with the fraction of a second trimmed of zeros
// ("1h0m0s", "1m5s", "7.5s"); below one second the largest unit that fits:
// "1.5ms", "2µs", "100ns"; zero is "0s"; a negative duration starts with "-".
[[nodiscard]] std::string FormatDuration(Duration d);

// Reads a signed sequence of decimal numbers, each with an optional fraction
// and a unit: "ns", "us" (or "µs"), "ms", "s", "m", "h"; for example "1h30m",
// "90s", "-1.5h". "0" alone is zero. Throws pomly::Error (kInvalid) for any
// other text or a value beyond the int64 nanosecond range.
[[nodiscard]] Duration ParseDuration(std::string_view text);

// Whole seconds plus the nanosecond remainder over 1e9.
[[nodiscard]] double Seconds(Duration d);
// seconds as nanoseconds, truncated toward zero and saturated at the range.
[[nodiscard]] Duration FromSeconds(double seconds);

// d rounded to a multiple of m, halves away from zero, saturating; m <= 0
// returns d unchanged.
[[nodiscard]] Duration Round(Duration d, Duration m);
// d rounded toward zero to a multiple of m; m <= 0 returns d unchanged.
[[nodiscard]] Duration Truncate(Duration d, Duration m);

}  // namespace pomly::timeutil
