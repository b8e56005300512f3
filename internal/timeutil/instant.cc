/*
 * Builds, compares, shifts and breaks down instants made of a second count, a nanosecond part, a
 * zone and an optional monotonic reading. FromUnix brings nanoseconds into 0 to 999'999'999, and
 * FromCivil ends there too, so the other methods can rely on that range. Compare and Sub use the
 * monotonic readings when both sides have one, and wall time otherwise. ToCivil derives the
 * calendar fields on demand; AddDate changes them and goes back through FromCivil.
 */
#include "internal/timeutil/instant.h"

#include <date/date.h>

#include <limits>

#include "internal/timeutil/calendar.h"
#include "internal/timeutil/local_zone.h"

namespace pomly::timeutil {
namespace {

constexpr int64_t kNanosPerSecond = 1'000'000'000;
constexpr int64_t kSecondsPerDay = 86'400;
constexpr int64_t kMaxInt64 = std::numeric_limits<int64_t>::max();
constexpr int64_t kMinInt64 = std::numeric_limits<int64_t>::min();

// a - b, saturated at the int64 range.
int64_t saturatingSub(int64_t a, int64_t b) {
  int64_t out;
  // The sign of b tells which end was passed: subtracting a negative number can only overflow
  // upwards.
  if (__builtin_sub_overflow(a, b, &out)) return b < 0 ? kMaxInt64 : kMinInt64;
  return out;
}

int64_t saturatingAdd(int64_t a, int64_t b) {
  int64_t out;
  if (__builtin_add_overflow(a, b, &out)) return b > 0 ? kMaxInt64 : kMinInt64;
  return out;
}

// Days from 1970-01-01 to the first of the given month (month 1..12).
int64_t daysToMonthStart(int64_t year, unsigned month) {
  const date::sys_days d =
      date::year_month_day{date::year{static_cast<int>(year)}, date::month{month}, date::day{1}};
  return d.time_since_epoch().count();
}

}  // namespace

Instant Instant::Now() {
  const auto wall = std::chrono::system_clock::now().time_since_epoch();
  const auto mono = std::chrono::steady_clock::now().time_since_epoch();
  const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wall).count();
  // Floor division keeps the nanosecond part non-negative before 1970: -1 ns becomes second -1 and
  // 999'999'999 ns.
  Instant t = FromUnix(FloorDiv(ns, kNanosPerSecond), FloorMod(ns, kNanosPerSecond), Zone::Local());
  return t.WithMonotonic(std::chrono::duration_cast<std::chrono::nanoseconds>(mono).count());
}

Instant Instant::FromUnix(int64_t unix_seconds, int64_t nanos, Zone zone) {
  Instant t;
  // Nanoseconds outside one second carry over: 1'500'000'000 adds one second and leaves
  // 500'000'000.
  t.sec_ =
      saturatingAdd(saturatingAdd(unix_seconds, FloorDiv(nanos, kNanosPerSecond)), kUnixToInternal);
  t.nsec_ = static_cast<int32_t>(FloorMod(nanos, kNanosPerSecond));
  t.zone_ = zone;
  return t;
}

Instant Instant::FromCivil(int year, int month, int day, int hour, int minute, int second,
                           int64_t nanos, Zone zone) {
  // Carry months into years, then everything below a day into seconds.
  const int64_t m0 = static_cast<int64_t>(month) - 1;
  // Month 14 of 2024 has m0 = 13 and becomes February 2025; month 0 becomes December of the year
  // before.
  const int64_t y = year + FloorDiv(m0, 12);
  const auto m = static_cast<unsigned>(FloorMod(m0, 12) + 1);
  // The day may lie outside the month: day 0 is the last day of the month before, and February 30,
  // 2024 is March 1.
  const int64_t days = daysToMonthStart(y, m) + (static_cast<int64_t>(day) - 1);
  const int64_t local = days * kSecondsPerDay + static_cast<int64_t>(hour) * 3600 +
                        static_cast<int64_t>(minute) * 60 + second +
                        FloorDiv(nanos, kNanosPerSecond);
  int64_t unix = 0;
  if (zone.is_local()) {
    // Guess the offset from the clock time taken as UTC; if the instant that
    // guess gives lies under another offset, the clock time is near a change
    // and that other offset is the one in effect.
    const int32_t guess = LocalOffsetAt(local);
    unix = local - guess;
    const int32_t actual = LocalOffsetAt(unix);
    // In Berlin on 2024-03-31, when clocks change at 01:00 UTC, 01:30 taken as UTC suggests +2h.
    // That gives 23:30 UTC the day before, still under +1h, so the result is 00:30 UTC. The
    // skipped 02:30 comes out as 03:30 summer time.
    if (actual != guess) unix = local - actual;
  } else {
    unix = local - zone.fixed_offset();
  }
  return FromUnix(unix, FloorMod(nanos, kNanosPerSecond), zone);
}

Instant Instant::WithMonotonic(int64_t reading) const {
  Instant t = *this;
  t.has_mono_ = true;
  t.mono_ = reading;
  return t;
}

int Instant::Compare(const Instant& u) const {
  // Readings decide even if the wall clock was set back in between. They are comparable only when
  // they come from the same steady clock.
  if (has_mono_ && u.has_mono_) {
    return mono_ < u.mono_ ? -1 : (mono_ > u.mono_ ? 1 : 0);
  }
  if (sec_ != u.sec_) return sec_ < u.sec_ ? -1 : 1;
  if (nsec_ != u.nsec_) return nsec_ < u.nsec_ ? -1 : 1;
  return 0;
}

Duration Instant::Sub(const Instant& u) const {
  if (has_mono_ && u.has_mono_) {
    return Duration(saturatingSub(mono_, u.mono_));
  }
  // Seconds apart times 1e9 plus a nanosecond part of the same sign as the
  // seconds, so the product alone never overflows when the sum would not.
  int64_t dsec = saturatingSub(sec_, u.sec_);
  int64_t dnsec = static_cast<int64_t>(nsec_) - u.nsec_;
  // For 2.1 s minus 0.9 s, dsec = 2 and dnsec = -800'000'000 become 1 and 200'000'000.
  if (dsec > 0 && dnsec < 0) {
    --dsec;
    dnsec += kNanosPerSecond;
  } else if (dsec < 0 && dnsec > 0) {
    ++dsec;
    dnsec -= kNanosPerSecond;
  }
  int64_t ns;
  if (__builtin_mul_overflow(dsec, kNanosPerSecond, &ns)) {
    return Duration(dsec > 0 ? kMaxInt64 : kMinInt64);
  }
  return Duration(saturatingAdd(ns, dnsec));
}

Instant Instant::Add(Duration d) const {
  Instant t = *this;
  const int64_t ns = d.count();
  int64_t dsec = ns / kNanosPerSecond;
  // The remainder has the sign of ns and is under a second in size, so a single carry or borrow
  // below restores the range.
  int64_t nsec = nsec_ + ns % kNanosPerSecond;
  if (nsec >= kNanosPerSecond) {
    ++dsec;
    nsec -= kNanosPerSecond;
  } else if (nsec < 0) {
    --dsec;
    nsec += kNanosPerSecond;
  }
  t.sec_ = saturatingAdd(sec_, dsec);
  t.nsec_ = static_cast<int32_t>(nsec);
  if (t.has_mono_) {
    int64_t shifted;
    if (__builtin_add_overflow(mono_, ns, &shifted)) {
      // A reading that can't be shifted is dropped, not clamped, so later comparisons use wall
      // time.
      t.has_mono_ = false;
      t.mono_ = 0;
    } else {
      t.mono_ = shifted;
    }
  }
  return t;
}

Instant Instant::StripMonotonic() const {
  Instant t = *this;
  t.has_mono_ = false;
  t.mono_ = 0;
  return t;
}

Instant Instant::In(Zone zone) const {
  // Changing the zone also drops the monotonic reading; the instant itself stays the same.
  Instant t = StripMonotonic();
  t.zone_ = zone;
  return t;
}

Civil Instant::ToCivil() const {
  Civil c;
  c.offset_seconds = zone_.is_local() ? LocalOffsetAt(unix_seconds()) : zone_.fixed_offset();
  const int64_t local = saturatingAdd(unix_seconds(), c.offset_seconds);
  const int64_t days = FloorDiv(local, kSecondsPerDay);
  // With floored days this is 0 to 86'399 before 1970 as well: local second -1 is day -1, second
  // 86'399.
  const int64_t secs = local - days * kSecondsPerDay;
  const date::sys_days sd{date::days{static_cast<int>(days)}};
  const date::year_month_day ymd{sd};
  c.year = static_cast<int>(ymd.year());
  c.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  c.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  c.hour = static_cast<int>(secs / 3600);
  c.minute = static_cast<int>(secs / 60 % 60);
  c.second = static_cast<int>(secs % 60);
  c.nanos = nsec_;
  // Sunday is 0 and Saturday 6, as WeekdayName expects.
  c.weekday = static_cast<int>(date::weekday{sd}.c_encoding());
  const date::sys_days jan1 = ymd.year() / date::January / 1;
  c.yearday = static_cast<int>((sd - jan1).count()) + 1;
  return c;
}

Instant Instant::AddDate(int years, int months, int days) const {
  // Keeps the clock time, not the elapsed time, so a day added across a clock change may last 23
  // or 25 hours. Overlong days carry over: January 31, 2024 plus one month is March 2. The result
  // has no monotonic reading.
  const Civil c = ToCivil();
  return FromCivil(c.year + years, c.month + months, c.day + days, c.hour, c.minute, c.second,
                   c.nanos, zone_);
}

// Now carries a monotonic reading, so if t has one too, wall clock changes don't affect the
// result. It is negative once t has passed.
Duration Until(const Instant& t) { return t.Sub(Instant::Now()); }

Duration Since(const Instant& t) { return Instant::Now().Sub(t); }

}  // namespace pomly::timeutil
