// The local zone on Windows, from the Win32 time-zone API: the rules of the
// system's zone for the instant's year, so that a year whose rules differ
// from this one's (a changed daylight-saving law) still comes out right.
#include <windows.h>

#include <cstdint>
#include <map>
#include <mutex>

#include "internal/timeutil/local_zone.h"

namespace pomly::timeutil {

namespace {

constexpr int64_t kUnixToFileTimeSeconds = 11644473600;  // 1601-01-01 to 1970-01-01
constexpr int64_t kTicksPerSecond = 10000000;            // FILETIME counts 100 ns
constexpr int64_t kLastFileSecond = INT64_MAX / kTicksPerSecond;
// The years a SYSTEMTIME holds.
constexpr int kFirstYear = 1601;
constexpr int kLastYear = 30827;

struct Zone {
  std::mutex mu;
  bool loaded = false;
  DYNAMIC_TIME_ZONE_INFORMATION dynamic{};
  std::map<int, TIME_ZONE_INFORMATION> years;  // rules by year, filled on use
};

Zone& zone() {
  static auto* z = new Zone;  // never destroyed: any thread may still format a time at exit
  return *z;
}

// The rules for a year. Called with the zone's lock held.
const TIME_ZONE_INFORMATION& rulesFor(Zone& z, int year) {
  if (!z.loaded) {
    if (z.dynamic.TimeZoneKeyName[0] == L'\0') GetDynamicTimeZoneInformation(&z.dynamic);
    z.loaded = true;
  }
  auto it = z.years.find(year);
  if (it != z.years.end()) return it->second;
  TIME_ZONE_INFORMATION tzi{};
  if (!GetTimeZoneInformationForYear(static_cast<USHORT>(year), &z.dynamic, &tzi)) {
    // Without rules for the year, the zone's standard offset all year round.
    tzi = TIME_ZONE_INFORMATION{};
    tzi.Bias = z.dynamic.Bias;
  }
  return z.years.emplace(year, tzi).first->second;
}

int64_t toUnix(const SYSTEMTIME& st) {
  FILETIME ft{};
  SystemTimeToFileTime(&st, &ft);
  const uint64_t ticks = (uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
  return static_cast<int64_t>(ticks / kTicksPerSecond) - kUnixToFileTimeSeconds;
}

}  // namespace

int32_t LocalOffsetAt(int64_t unix_seconds) {
  Zone& z = zone();
  std::lock_guard lock(z.mu);
  const int64_t file_seconds = unix_seconds + kUnixToFileTimeSeconds;
  // Instants outside what a SYSTEMTIME holds keep the standard offset of the
  // nearest year that it does.
  if (file_seconds < 0) return static_cast<int32_t>(-rulesFor(z, kFirstYear).Bias * 60);
  if (file_seconds > kLastFileSecond)
    return static_cast<int32_t>(-rulesFor(z, kLastYear).Bias * 60);
  const uint64_t ticks = static_cast<uint64_t>(file_seconds) * kTicksPerSecond;
  FILETIME ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME utc{};
  if (!FileTimeToSystemTime(&ft, &utc) || utc.wYear > kLastYear) {
    return static_cast<int32_t>(-rulesFor(z, kLastYear).Bias * 60);
  }
  SYSTEMTIME local{};
  if (!SystemTimeToTzSpecificLocalTime(&rulesFor(z, utc.wYear), &utc, &local)) {
    return static_cast<int32_t>(-rulesFor(z, utc.wYear).Bias * 60);
  }
  // Whole seconds: the fraction is the same on both sides.
  utc.wMilliseconds = 0;
  local.wMilliseconds = 0;
  return static_cast<int32_t>(toUnix(local) - toUnix(utc));
}

void SetZoneForTesting(const char* windows_zone_key) {
  Zone& z = zone();
  std::lock_guard lock(z.mu);
  z.dynamic = DYNAMIC_TIME_ZONE_INFORMATION{};
  for (int i = 0; windows_zone_key != nullptr && windows_zone_key[i] != '\0' && i < 127; ++i) {
    z.dynamic.TimeZoneKeyName[i] = static_cast<wchar_t>(windows_zone_key[i]);
  }
  z.loaded = false;
  z.years.clear();
}

}  // namespace pomly::timeutil
