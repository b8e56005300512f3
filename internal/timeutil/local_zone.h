// The local zone's rules: on POSIX systems as the C library has them from TZ,
// on Windows from the system's time-zone settings (the C runtime there
// misreads zone names). Kept apart so that the one place that asks the
// system about zones is easy to replace.
#pragma once

#include <cstdint>

namespace pomly::timeutil {

// The local zone's offset east of UTC, in seconds, at the given instant;
// 0 where the C library can't say (an instant outside its range).
[[nodiscard]] int32_t LocalOffsetAt(int64_t unix_seconds);

#ifdef _WIN32
// Windows takes the zone from the system, which a change of TZ inside the
// process doesn't move; tests that switch zones name the Windows zone to use
// instead ("W. Europe Standard Time"; empty for the system's own again).
void SetZoneForTesting(const char* windows_zone_key);
#endif

}  // namespace pomly::timeutil
