// Duration texts of settings values: "90s", "1h30m", "-1.5h", "250ms". Read by
// the timer settings (session lengths) and written for duration values.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace pomly::settings {

// Reads a duration text: an optional sign, then one or more decimal numbers
// (with an optional fraction, "1.5", ".5", "1.") each followed by a unit
// "ns", "us", "µs", "μs", "ms", "s", "m" or "h"; "0" alone is also accepted.
// nullopt for anything else (empty text, a number without unit, an unknown
// unit, a total beyond the int64 nanosecond range).
[[nodiscard]] std::optional<std::chrono::nanoseconds> ParseDuration(std::string_view text);

// The shortest text of d in hours, minutes and (fractional) seconds that
// ParseDuration reads back exactly, dropping zero parts: "25m", "1h30m",
// "1m30.5s", "0.001s", "-5m"; "0s" for zero.
[[nodiscard]] std::string FormatDuration(std::chrono::nanoseconds d);

}  // namespace pomly::settings
