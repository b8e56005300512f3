// The statistics report as text for the terminal (stats --summary): the
// period, totals, averages per day, the daily goal and streak when the caller
// has them, a table of tags, and a bar chart of the time per day (or per week,
// month or year for long periods) drawn with block characters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "internal/timeutil/instant.h"
#include "stats/stats.h"

namespace pomly::stats {

struct SummaryOptions {
  // The terminal's width in columns; every line fits it (down to a floor of
  // 20 columns, below which lines are cut by the terminal).
  int width = 80;
  // The daily goal and its streak, filled in by the caller when the user has
  // set a goal: the goal as the user reads it ("2h a day", "4 sessions a
  // day") and the number of days in a row that met it. Each gives one line
  // when set; nothing is shown when they are empty.
  std::optional<std::string> goal;
  std::optional<int64_t> streak_days;
};

// The report as lines of text, each ending with a newline. Headings and bars
// are coloured with the terminal colours (plain in plain mode). Tags are made
// safe for the terminal and cut with "…" to fit the width.
[[nodiscard]] std::string RenderSummary(const Report& report, const SummaryOptions& options);

// A duration as people read it: "45m", "1h 46m", "2h", and from 10 hours on
// whole hours, rounded: "667 h". Under a minute is "0m".
[[nodiscard]] std::string HoursText(timeutil::Duration d);

}  // namespace pomly::stats
