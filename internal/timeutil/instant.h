// Instants and durations. An Instant is a wall-clock time with nanosecond
// precision and a zone (the local zone or a fixed offset); one read from the
// system clock also carries a monotonic reading, which differences and
// comparisons prefer so that a changed wall clock doesn't disturb a countdown.
// The range reaches back to year 1: the zero instant is a stored value.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pomly::timeutil {

// A signed 64-bit count of nanoseconds, in memory and in every stored form.
using Duration = std::chrono::nanoseconds;

// Where an instant's calendar fields are read: the process's local zone (which
// follows TZ, daylight saving included) or a fixed offset east of UTC.
class Zone {
 public:
  // The local zone, as the C library resolves it from TZ.
  [[nodiscard]] static Zone Local() { return Zone(true, 0); }
  // A fixed offset of offset_seconds east of UTC (UTC itself is offset 0).
  [[nodiscard]] static Zone Fixed(int32_t offset_seconds) { return Zone(false, offset_seconds); }
  [[nodiscard]] static Zone UTC() { return Zone(false, 0); }

  [[nodiscard]] bool is_local() const { return local_; }
  // The fixed offset; 0 for the local zone (ask an Instant for its offset there).
  [[nodiscard]] int32_t fixed_offset() const { return offset_; }

  friend bool operator==(const Zone&, const Zone&) = default;

 private:
  Zone(bool local, int32_t offset) : local_(local), offset_(offset) {}
  bool local_;
  int32_t offset_;
};

// A calendar date and clock time as read in some zone.
struct Civil {
  int64_t year = 1;
  int month = 1;   // 1..12
  int day = 1;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  int second = 0;  // 0..59
  int32_t nanos = 0;
  int weekday = 1;             // 0 = Sunday .. 6 = Saturday
  int yearday = 1;             // 1..366
  int32_t offset_seconds = 0;  // the zone's offset east of UTC at this instant
};

class Instant {
 public:
  // The zero instant: 0001-01-01T00:00:00Z, no monotonic reading.
  Instant() = default;
  [[nodiscard]] static Instant Zero() { return Instant(); }
  // The system wall clock in the local zone, with a monotonic reading.
  [[nodiscard]] static Instant Now();
  // unix_seconds since 1970-01-01T00:00:00Z plus nanos (normalised into
  // [0, 1e9) by carrying into the seconds), read in zone. No monotonic reading.
  [[nodiscard]] static Instant FromUnix(int64_t unix_seconds, int64_t nanos = 0,
                                        Zone zone = Zone::Local());
  // The instant at which the given civil time occurs in zone. Out-of-range
  // fields are normalised (month 13 is January of the next year, day 0 the last
  // day of the previous month). In the local zone a time that a DST change
  // skips or repeats resolves as the C library's mktime does, with the offset
  // that was in effect before the change.
  [[nodiscard]] static Instant FromCivil(int64_t year, int month, int day, int hour, int minute,
                                         int second, int64_t nanos, Zone zone);

  [[nodiscard]] int64_t unix_seconds() const { return sec_ - kUnixToInternal; }
  [[nodiscard]] int32_t nanos() const { return nsec_; }
  [[nodiscard]] Zone zone() const { return zone_; }
  [[nodiscard]] bool has_monotonic() const { return has_mono_; }
  // The monotonic reading in nanoseconds of the steady clock, if any.
  [[nodiscard]] std::optional<int64_t> monotonic() const {
    return has_mono_ ? std::optional<int64_t>(mono_) : std::nullopt;
  }

  // True for the zero instant, whatever its zone.
  [[nodiscard]] bool IsZero() const { return sec_ == 0 && nsec_ == 0; }

  // Order in time, ignoring the zone. When both carry a monotonic reading,
  // those readings decide.
  [[nodiscard]] bool Before(const Instant& u) const;
  [[nodiscard]] bool After(const Instant& u) const;
  [[nodiscard]] bool Equal(const Instant& u) const;
  // The same order as a three-way comparison (for sorting and maps).
  [[nodiscard]] int Compare(const Instant& u) const;

  // this - u. Uses the monotonic readings when both carry one, the wall-clock
  // times otherwise; saturates at the int64 nanosecond range.
  [[nodiscard]] Duration Sub(const Instant& u) const;
  // this + d; a monotonic reading is kept and shifted by d.
  [[nodiscard]] Instant Add(Duration d) const;
  // The same wall-clock time without a monotonic reading.
  [[nodiscard]] Instant StripMonotonic() const;

  // The same instant read in another zone; the monotonic reading is dropped,
  // since these are asked for their calendar fields.
  [[nodiscard]] Instant In(Zone zone) const;
  [[nodiscard]] Instant Local() const { return In(Zone::Local()); }
  [[nodiscard]] Instant UTC() const { return In(Zone::UTC()); }

  // Calendar fields in the instant's own zone.
  [[nodiscard]] Civil ToCivil() const;
  [[nodiscard]] int64_t Year() const { return ToCivil().year; }
  [[nodiscard]] int Month() const { return ToCivil().month; }
  [[nodiscard]] int Day() const { return ToCivil().day; }
  [[nodiscard]] int Hour() const { return ToCivil().hour; }
  [[nodiscard]] int Minute() const { return ToCivil().minute; }
  [[nodiscard]] int Second() const { return ToCivil().second; }
  [[nodiscard]] int Weekday() const { return ToCivil().weekday; }
  // The zone's offset east of UTC, in seconds, at this instant.
  [[nodiscard]] int32_t OffsetSeconds() const { return ToCivil().offset_seconds; }

  // Adds calendar years, months and days in the instant's zone, keeping the
  // clock time (normalising as FromCivil does: Jan 31 + 1 month is Mar 2 or 3).
  // The result has no monotonic reading.
  [[nodiscard]] Instant AddDate(int years, int months, int days) const;
  // The first instant (00:00:00.000000000) of the instant's calendar day in its
  // zone, and the last (23:59:59.999999999), both honouring DST changes.
  [[nodiscard]] Instant StartOfDay() const;
  [[nodiscard]] Instant EndOfDay() const;

 private:
  friend class InstantAccess;
  // Seconds between 0001-01-01T00:00:00Z and 1970-01-01T00:00:00Z.
  static constexpr int64_t kUnixToInternal = 62135596800;

  int64_t sec_ = 0;   // seconds since 0001-01-01T00:00:00Z
  int32_t nsec_ = 0;  // 0..999999999
  bool has_mono_ = false;
  int64_t mono_ = 0;
  Zone zone_ = Zone::UTC();
};

// The time from now until t, by the difference rule of Sub.
[[nodiscard]] Duration Until(const Instant& t);
// The time from t until now.
[[nodiscard]] Duration Since(const Instant& t);

// RFC 3339 with up to nine fraction digits, trailing zeros dropped, no fraction
// when it is zero, and the instant's own offset or "Z" for a zero offset:
// "2024-03-10T09:15:30.123456789+01:00". The key and record text of instants.
[[nodiscard]] std::string FormatRFC3339Nano(const Instant& t);
// The same without any fraction: "2024-03-10T09:15:30+01:00".
[[nodiscard]] std::string FormatRFC3339(const Instant& t);
// Reads "YYYY-MM-DDThh:mm:ss[.f{1,9}](Z|±hh:mm)". "Z" gives a UTC instant; an
// offset equal to the local zone's offset at that instant gives a Local
// instant, any other a fixed-offset one. Throws pomly::Error (kInvalid) with a
// text naming the input when it is not such a text.
[[nodiscard]] Instant ParseRFC3339(std::string_view text);

// Clock time of day in the instant's zone: "15:04:05" and "03:04:05 PM".
[[nodiscard]] std::string FormatClock24(const Instant& t);
[[nodiscard]] std::string FormatClock12(const Instant& t);

}  // namespace pomly::timeutil
