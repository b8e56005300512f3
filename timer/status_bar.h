// The status command for status bars: `status --format`, `--idle-format`
// and `--json`. Unlike the plain status line it prints something in every
// state, so a bar can show the day's progress between sessions too.
#pragma once

#include <optional>
#include <string>

#include "internal/timeutil/clock.h"
#include "timer/status_template.h"

namespace pomly::timer {

struct BarRequest {
  std::optional<StatusTemplate> format;       // while a timer counts down; default text without
  std::optional<StatusTemplate> idle_format;  // with none; format (or the default text) without
  bool json = false;                          // print the JSON object of StatusJSON
  std::string goal_flag;                      // --daily-goal as given; empty: not given
  std::string settings_path;                  // where the daily goal is read with no timer
};

// Prints one line for a bar, to ui's output. While a timer holds the store
// (the lock decides, as for the plain status line) it is the running form
// from the status file, with the timer's own daily goal unless goal_flag is
// given. Otherwise, no timer counting down (none runs, or one waits at its
// prompt), it is the idle form: the store is opened read-only just long enough
// to count today's work, and the goal is goal_flag's or the settings file's (read only
// when what is printed shows it).
// The store is never opened while a timer holds it, and never written.
// Throws a status file that doesn't decode (while a timer holds the store),
// a store that can't be read, and a daily goal that doesn't read.
void ReportBarStatus(const std::string& db_path, const std::string& status_path,
                     const timeutil::Clock& clock, const BarRequest& request);

}  // namespace pomly::timer
