// The one reader of RFC 3339 time texts. ParseRFC3339 (instant.h) is it with
// errors thrown; the scanner of stored records uses it without, to read the
// times of tens of thousands of records and to tell whether each is written
// exactly as FormatRFC3339Nano writes it.
#pragma once

#include <cstdint>
#include <string_view>

#include "internal/timeutil/instant.h"

namespace pomly::timeutil {

// A time as its text states it: the moment, and the offset written with it.
struct WrittenTime {
  int64_t unix_seconds = 0;
  int32_t nanos = 0;
  int32_t offset = 0;  // seconds east of UTC; 0 for "Z"
  bool utc = false;    // written "Z" (rather than an offset, "+00:00" included)

  // The instant ParseRFC3339 gives for the text: UTC for "Z", the local zone
  // when the offset is the local zone's at that moment, a fixed offset
  // otherwise. Asks the C library for the local offset.
  [[nodiscard]] Instant ToInstant() const;
  // The moment with the written offset as a fixed zone, without asking for the
  // local one: for comparing, not for calendar fields.
  [[nodiscard]] Instant Moment() const {
    return Instant::FromUnix(unix_seconds, nanos, Zone::Fixed(offset));
  }
};

// What reading a whole text as a time found.
struct RFC3339Reading {
  // Empty when the text is a time; otherwise why not, in the words of
  // ParseRFC3339's error ("month out of range", ...).
  std::string_view problem;
  // The text is exactly what FormatRFC3339Nano writes for time.ToInstant():
  // upper-case "T" and "Z", no trailing zero in the fraction, "Z" rather
  // than a zero offset. Meaningful only when problem is empty.
  bool canonical = false;
  WrittenTime time;
};

// Reads text, all of it, as "YYYY-MM-DDThh:mm:ss[.f{1,9}](Z|±hh:mm)" ("t" and
// "z" in lower case too). Never throws.
[[nodiscard]] RFC3339Reading ReadRFC3339(std::string_view text);

}  // namespace pomly::timeutil
