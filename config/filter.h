// The session filter of the commands that work on recorded sessions (list,
// edit-tag, delete, stats): a time range and optional tags, made from the
// command line's period, start, end and tag flags.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "internal/models/tag_list.h"
#include "internal/timeutil/clock.h"
#include "internal/timeutil/instant.h"

namespace pomly::config {

// The filter flags as typed; an empty text means the flag wasn't given. The
// command actions fill this from their command line.
struct FilterFlags {
  std::string start{};
  std::string end{};
  std::string period{};
  std::string tag{};
};

// A time range and an optional tag list, as the session store's range scan
// takes them. Made fresh for each call; the caller owns it.
struct FilterConfig {
  timeutil::Instant start_time;
  timeutil::Instant end_time;
  // When present and not empty, only sessions with at least one of these tags
  // are selected (models::TagFilter).
  models::TagList tags;
};

// Builds the filter, reading the clock once for "now":
//   - tag: models::ParseTags with the pieces kept as typed (blanks and empty
//     pieces stay); an empty tag text leaves tags absent.
//   - period (trimmed of white space): when given, it must name a period
//     exactly and sets both bounds; start and end are then not read.
//   - start: a date or phrase as dateparse::Parse reads it.
//   - end: likewise; without it, now, or 23:59:59 of the start's day when the
//     start lies in the future.
// Neither bound carries a monotonic reading. Throws pomly::Error (kInvalid) with
// the text shown to the user: "please provide a valid time period", "please
// provide a valid start date" (neither a period nor a start), "the start time
// must be earlier than the end time" (the end lies a whole second or more
// before the start), or the date reader's message for an unreadable start or end.
[[nodiscard]] FilterConfig SetFilterConfig(const FilterFlags& flags,
                                           const timeutil::Clock& clock = timeutil::RealClock());

// SetFilterConfig for the command actions: a failure ends the run as it
// stands, as pomly::Fatal with the same text (status 1, no log record).
[[nodiscard]] FilterConfig Filter(const FilterFlags& flags,
                                  const timeutil::Clock& clock = timeutil::RealClock());

}  // namespace pomly::config
