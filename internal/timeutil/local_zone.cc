#include "internal/timeutil/local_zone.h"

#include <ctime>

namespace pomly::timeutil {

int32_t LocalOffsetAt(int64_t unix_seconds) {
  const auto t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
#ifdef _WIN32
  if (localtime_s(&tm, &t) != 0) return 0;
  // No tm_gmtoff here: the offset is the local fields read back as UTC.
  return static_cast<int32_t>(_mkgmtime64(&tm) - t);
#else
  // localtime_r doesn't re-read TZ by itself; a program that changes TZ calls
  // tzset() afterwards, as the tests do.
  if (localtime_r(&t, &tm) == nullptr) return 0;
  return static_cast<int32_t>(tm.tm_gmtoff);
#endif
}

}  // namespace pomly::timeutil
