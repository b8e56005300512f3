// The text a duration value gets in the settings file: hours, minutes and
// seconds with zero parts dropped ("25m", "1h30m"), which is how people write
// session lengths there and which timeutil::ParseDuration reads back exactly.
#pragma once

#include <string>

#include "internal/timeutil/instant.h"

namespace pomly::settings {

// "25m", "1h30m", "1m30.5s", "0.001s", "-5m"; "0s" for zero.
[[nodiscard]] std::string DurationText(timeutil::Duration d);

}  // namespace pomly::settings
