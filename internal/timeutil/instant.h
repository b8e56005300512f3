// Instants and durations. An Instant is a wall-clock time with nanosecond
// precision and a zone (the local zone or a fixed offset); one read from the
// system clock also carries a monotonic reading, which differences and
// comparisons prefer so that a changed wall clock doesn't disturb a countdown.
// The range reaches back to year 1: the zero instant is a stored value.
#pragma once

#include <chrono>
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
  int year = 1;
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
  // unix_seconds since 1970-01-01T00:00:00Z plus nanos (carried into the
  // seconds when outside [0, 1e9)), read in zone. No monotonic reading.
  [[nodiscard]] static Instant FromUnix(int64_t unix_seconds, int64_t nanos = 0,
                                        Zone zone = Zone::Local());
  // The instant at which the given civil time occurs in zone. Out-of-range
  // fields are carried (month 13 is January of the next year, day 0 the last
  // day of the previous month, hour 24 the next day). In the local zone a
  // clock time that a DST change skips is read with the offset in effect
  // before the change (02:30 on a spring-forward day is 03:30 summer time),
  // and a repeated one resolves to one of its two occurrences.
  [[nodiscard]] static Instant FromCivil(int year, int month, int day, int hour, int minute,
                                         int second, int64_t nanos, Zone zone);

  [[nodiscard]] int64_t unix_seconds() const { return sec_ - kUnixToInternal; }
  [[nodiscard]] int32_t nanos() const { return nsec_; }
  [[nodiscard]] Zone zone() const { return zone_; }
  [[nodiscard]] bool has_monotonic() const { return has_mono_; }
  // The monotonic reading (nanoseconds of the steady clock), if any.
  [[nodiscard]] std::optional<int64_t> monotonic() const {
    return has_mono_ ? std::optional<int64_t>(mono_) : std::nullopt;
  }
  // The same instant carrying the given monotonic reading; for clocks and
  // test fakes that make their own readings.
  [[nodiscard]] Instant WithMonotonic(int64_t reading) const;

  // True for the zero instant, whatever its zone.
  [[nodiscard]] bool IsZero() const { return sec_ == 0 && nsec_ == 0; }

  // Order in time, ignoring the zone. When both carry a monotonic reading,
  // those readings decide.
  [[nodiscard]] bool Before(const Instant& u) const { return Compare(u) < 0; }
  [[nodiscard]] bool After(const Instant& u) const { return Compare(u) > 0; }
  [[nodiscard]] bool Equal(const Instant& u) const { return Compare(u) == 0; }
  // The same order as -1, 0 or +1 (for sorting).
  [[nodiscard]] int Compare(const Instant& u) const;

  // this - u. Uses the monotonic readings when both carry one, the wall-clock
  // times otherwise; saturates at the int64 nanosecond range.
  [[nodiscard]] Duration Sub(const Instant& u) const;
  // this + d; a monotonic reading is kept and shifted by d (and dropped only
  // if shifting it would overflow). The wall time saturates at the range end.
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
  [[nodiscard]] int Year() const { return ToCivil().year; }
  [[nodiscard]] int Month() const { return ToCivil().month; }
  [[nodiscard]] int Day() const { return ToCivil().day; }
  [[nodiscard]] int Hour() const { return ToCivil().hour; }
  [[nodiscard]] int Minute() const { return ToCivil().minute; }
  [[nodiscard]] int Second() const { return ToCivil().second; }
  [[nodiscard]] int Weekday() const { return ToCivil().weekday; }
  // The zone's offset east of UTC, in seconds, at this instant.
  [[nodiscard]] int32_t OffsetSeconds() const { return ToCivil().offset_seconds; }

  // Adds calendar years, months and days in the instant's zone, keeping the
  // clock time and carrying as FromCivil does (Jan 31 + 1 month is Mar 2 or
  // 3). Across a DST change a day is 23 or 25 hours. No monotonic reading.
  [[nodiscard]] Instant AddDate(int years, int months, int days) const;

 private:
  // Seconds between 0001-01-01T00:00:00Z and 1970-01-01T00:00:00Z.
  static constexpr int64_t kUnixToInternal = 62135596800;

  int64_t sec_ = 0;   // seconds since 0001-01-01T00:00:00Z
  int32_t nsec_ = 0;  // 0..999999999
  bool has_mono_ = false;
  int64_t mono_ = 0;
  Zone zone_ = Zone::UTC();
};

// The time from now until t, and from t until now, by the rule of Sub.
[[nodiscard]] Duration Until(const Instant& t);
[[nodiscard]] Duration Since(const Instant& t);

// RFC 3339 with up to nine fraction digits, trailing zeros dropped, no fraction
// when it is zero, and the instant's own offset or "Z" for a zero offset:
// "2024-03-10T09:15:30.123456789+01:00". The key and record text of instants.
[[nodiscard]] std::string FormatRFC3339Nano(const Instant& t);
// The same without any fraction (dropped, not rounded): "2024-03-10T09:15:30+01:00".
[[nodiscard]] std::string FormatRFC3339(const Instant& t);
// Reads "YYYY-MM-DDThh:mm:ss[.f{1,9}](Z|±hh:mm)". "Z" gives a UTC instant; an
// offset equal to the local zone's offset at that instant gives a Local
// instant, any other a fixed-offset one; so a text read and formatted again
// comes back unchanged. Throws pomly::Error (kInvalid) naming the text when it
// is not such a text or a field is out of range.
[[nodiscard]] Instant ParseRFC3339(std::string_view text);

}  // namespace pomly::timeutil
