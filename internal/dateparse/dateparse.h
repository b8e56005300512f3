// Reading the dates and relative phrases that users type on the command line:
// "2024-03-10", "2024-03-10 02:30:00 PM", "14:30", "20 mins ago", "in 2 days",
// "yesterday", "last friday". Everything is read against a current time that
// the caller hands in, so callers (and tests) decide what "now" is.
#pragma once

#include <string_view>

#include "internal/timeutil/clock.h"
#include "internal/timeutil/instant.h"

namespace pomly::dateparse {

// Reads text against now and returns the instant it names, in the local zone
// and without a monotonic reading. Letter case and the amount of white space
// between words don't matter. The accepted forms:
//
//   2024-03-10, 2024/03/10, 2024.03.10, 03/10/2024 (month first),
//   March 10, 10 March 2024, Mar 10th, 2024
//       00:00:00 local time of that date (on a date whose midnight a clock
//       change skips, the instant of the change); without a year, of the
//       current year.
//   <date> [T | at] <time of day>
//       that date at that time, local time.
//   [at] 14:30, 14:30:15, 14:30:15.250, 2:30 PM, 2pm, 02:30:00 a.m.
//       today at that time. After a time, Z, UTC, GMT or an offset (+01:00,
//       -0500) says in which zone the date and time are meant.
//   now, today, yesterday, tomorrow [[at] <time>], <time> tomorrow
//       now moved by whole calendar days keeping the clock time, or at the given time.
//   last friday, next mon [[at] <time>]
//       the nearest such weekday strictly before (after) today, as above.
//   20 mins ago, in 2 hours, an hour and 20 minutes ago, 1d 2h ago,
//   last week, next month
//       now moved by the span. Seconds, minutes and hours are elapsed time, so
//       the seconds and fraction of now are kept; days and weeks are calendar
//       days and months and years calendar months (a missing day such as
//       February 30 becomes the month's last day), each keeping the clock time.
//       Units: s sec secs second(s), m min mins minute(s), h hr hrs hour(s),
//       d day(s), w wk wks week(s), mo mos month(s), y yr yrs year(s); "a" or
//       "an" counts as 1.
//
// Throws pomly::Error (Code::kInvalid) with the text
//   failed to parse "<text>": unknown format
// for any other text, for a date or time that doesn't exist (2023-02-29,
// 24:00, 13 PM) and for a result outside the years 1 to 9999.
[[nodiscard]] timeutil::Instant Parse(std::string_view text, const timeutil::Instant& now);

// How the program reads a time that the user typed (a filter's start or end, a
// session begun in the past): Parse against the clock's current time.
[[nodiscard]] timeutil::Instant FromStr(std::string_view text,
                                        const timeutil::Clock& clock = timeutil::RealClock());

}  // namespace pomly::dateparse
