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

// What reading a time at the start of a text found.
struct RFC3339Reading {
  // Empty when the text starts with a time; otherwise why not, in the words
  // of ParseRFC3339's error ("month out of range", ...).
  std::string_view problem;
  // The bytes the time takes when it has the right form, even with a field
  // out of range; 0 when it doesn't have that form.
  size_t size = 0;
  // The text is exactly what FormatRFC3339Nano writes for time.ToInstant():
  // upper-case "T" and "Z", no trailing zero in the fraction, "Z" rather
  // than a zero offset. Meaningful only when problem is empty.
  bool canonical = false;
  WrittenTime time;
};

// The last date a reader took apart, for one that reads many times of a few
// dates (a stored record's times mostly share one): the same ten bytes again
// needn't be checked and counted again.
struct RFC3339DateMemo {
  bool set = false;
  char text[10] = {};  // "YYYY-MM-DD", a real date
  int64_t days = 0;    // since 1970-01-01
};

// Reads "YYYY-MM-DDThh:mm:ss[.f{1,9}](Z|±hh:mm)" ("t" and "z" in lower case
// too) at the start of text; what follows it is the caller's to judge. memo,
// when given, is consulted and updated. Never throws.
[[nodiscard]] RFC3339Reading ReadRFC3339(std::string_view text, RFC3339DateMemo* memo = nullptr);

}  // namespace pomly::timeutil
