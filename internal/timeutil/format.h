// Instants written for people: clock times and dates in the instant's own
// zone, in English, for the countdown header, tables and listings.
#pragma once

#include <string>
#include <string_view>

#include "internal/timeutil/instant.h"

namespace pomly::timeutil {

// "15:04:05" (24-hour clock) and "03:04:05 PM" (12-hour clock, hour padded).
[[nodiscard]] std::string FormatClock24(const Instant& t);
[[nodiscard]] std::string FormatClock12(const Instant& t);

// "Mar 05, 2024 02:07 PM", or with seconds "Mar 05, 2024 02:07:09 PM": the
// dates of session tables and paused-timer lists. Written by hand, since a
// table writes two per row.
[[nodiscard]] std::string FormatDateTime12(const Instant& t, bool with_seconds = false);

// Writes t by a pattern of % directives; other characters are copied:
//   %Y four-digit year   %m month 01-12    %d day 01-31
//   %H hour 00-23        %I hour 01-12     %p AM or PM
//   %M minute 00-59      %S second 00-59
//   %b Jan..Dec          %B January..December
//   %a Sun..Sat          %A Sunday..Saturday
//   %% a percent sign
// An unknown directive is copied as it is. For example "%b %d, %Y %I:%M %p"
// gives "Mar 05, 2024 02:07 PM".
[[nodiscard]] std::string Format(const Instant& t, std::string_view pattern);

}  // namespace pomly::timeutil
