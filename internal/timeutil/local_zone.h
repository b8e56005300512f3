// The local zone's rules, as the C library has them from TZ. Kept apart so
// that the one place that asks the system about zones is easy to replace.
#pragma once

#include <cstdint>

namespace pomly::timeutil {

// The local zone's offset east of UTC, in seconds, at the given instant;
// 0 where the C library can't say (an instant outside its range).
[[nodiscard]] int32_t LocalOffsetAt(int64_t unix_seconds);

}  // namespace pomly::timeutil
