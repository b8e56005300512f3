#include <ctime>

#include "internal/timeutil/local_zone.h"

namespace pomly::timeutil {

int32_t LocalOffsetAt(int64_t unix_seconds) {
  const auto t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  // localtime_r doesn't re-read TZ by itself; a program that changes TZ calls
  // tzset() afterwards, as the tests do.
  if (localtime_r(&t, &tm) == nullptr) return 0;
  return static_cast<int32_t>(tm.tm_gmtoff);
}

}  // namespace pomly::timeutil
