// Where a local calendar date begins. A clock change can skip the midnight
// that starts a date (the date then begins at the change), and zones that
// moved across the date line skipped whole dates. Generic over the offset
// lookup, so that callers with a cache of the zone's offsets (the
// statistics) get the same answer as timeutil.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

namespace pomly::timeutil {

// Larger than any offset a zone has had (local mean times reached about
// 15h56m; a POSIX TZ string may name up to 24h59m59s).
inline constexpr int64_t kMaxZoneOffset = 26 * 3600;

// The first unix second at which a clock whose offset east of UTC at second
// u is offset_at(u) reads the date `days` (days since 1970-01-01) or a later
// one: the date's first instant, or, for a date the clock skipped, the
// instant it jumped past it (whose date is then a later one). Offset changes
// are found by probing every six hours and bisecting, so two changes less
// than six hours apart that cancel out are not seen; no zone has them.
template <typename OffsetAt>
[[nodiscard]] int64_t StartOfDate(int64_t days, OffsetAt&& offset_at) {
  constexpr int64_t kProbe = 6 * 3600;
  const int64_t midnight = days * 86'400;  // the date's first second on the clock
  // The first second in (from, to] whose offset differs from offset, if any.
  const auto change = [&](int64_t from, int64_t to, int64_t offset) -> std::optional<int64_t> {
    for (int64_t a = from; a < to;) {
      int64_t b = std::min(a + kProbe, to);
      if (offset_at(b) != offset) {
        while (b - a > 1) {
          const int64_t mid = a + (b - a) / 2;
          (offset_at(mid) == offset ? a : b) = mid;
        }
        return b;
      }
      a = b;
    }
    return std::nullopt;
  };
  // Before lo the clock reads an earlier date whatever its offset. Walk the
  // stretches of one offset from there: on each, the clock reaches midnight
  // at midnight - offset (or reads later already at the stretch's start);
  // the first stretch that still holds there has the answer.
  int64_t lo = midnight - kMaxZoneOffset;
  for (;;) {
    const int64_t offset = offset_at(lo);
    const int64_t first = std::max(lo, midnight - offset);
    const std::optional<int64_t> end = change(lo, first, offset);
    if (!end) return first;
    lo = *end;
  }
}

}  // namespace pomly::timeutil
