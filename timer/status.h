// The status file: a small JSON record written at the start of every session
// so that a second run of the program can print what the running timer is
// doing, and ReportStatus, which prints that line while a timer holds the
// store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/models/daily_goal.h"
#include "internal/timeutil/clock.h"
#include "internal/timeutil/instant.h"

namespace pomly::timer {

// What the running timer tells status bars beyond the status line: the
// session's length and the day's work, known at the session's start (a
// status command may not open the store while the timer holds it).
struct StatusDetail {
  timeutil::Duration duration{0};   // planned length of the session ("duration")
  timeutil::Instant stretch_start;  // when the running stretch began ("stretch_start")
  // The local date the day's figures are of ("day", "2024-03-10"); empty
  // when the timer could not read them.
  std::string day{};
  timeutil::Duration day_work{0};  // that day's work before the running stretch ("day_work")
  int64_t day_sessions = 0;        // work sessions completed that day ("day_sessions")
  std::optional<models::DailyGoal> daily_goal{};  // the timer's goal ("daily_goal")
  bool twenty_four_hour_clock = false;            // ("twenty_four_hour_clock")
};

struct Status {
  timeutil::Instant end_time;                    // planned end of the session ("end_date")
  std::string name;                              // the session's kind
  std::optional<std::vector<std::string>> tags;  // null when the session has none
  int64_t work_cycle = 0;
  int64_t long_break_interval = 0;
  // Written by this version after the members above; files of older ones
  // lack it.
  std::optional<StatusDetail> detail{};
};

// {"end_date":..,"name":..,"tags":..,"work_cycle":..,"long_break_interval":..}
// with no newline after it; with a detail, its members follow, in the order
// of StatusDetail.
[[nodiscard]] std::string EncodeStatus(const Status& s);
// Reads a status record (members in any order, unknown ones ignored; the
// detail is set when any of its members is present). Throws
// pomly::Error (kCorrupt) for text that is not such a JSON object.
[[nodiscard]] Status DecodeStatus(std::string_view text);

// The status file at path, or nothing when there is none or it can't be
// opened. Something at the path that is not a regular file of at most 64 KiB
// (a FIFO, a device) is an error (kInvalid): reading it could wait or run for
// ever. So is a link, which the program never makes there. Throws
// DecodeStatus's error for a file that is not a status record.
[[nodiscard]] std::optional<Status> ReadStatusFile(const std::string& path);

// Writes s to path whole (created with mode 0600, emptied first when it
// exists; a symbolic link at path is not followed). Throws pomly::Error (kIo)
// when it can't.
void WriteStatusFile(const std::string& path, const Status& s);

// The status line for s at now: "[Work 2/4]: 17:05", "[Short break]: 03:00",
// "[Long break]: ..", or ": MM:SS" for an unknown kind; no newline.
[[nodiscard]] std::string StatusLine(const Status& s, const timeutil::Instant& now);

// The status command: opens the database at db_path, waiting at most 100 ms
// for its lock (creating the file when missing). When it opens, no timer is
// counting down and nothing is printed. When its lock is held, prints the
// status line of the status file followed by a newline to ui's output, or
// nothing when that file can't be read. Throws the decoding error of a status
// file that is not valid, and any other error of the open.
void ReportStatus(const std::string& db_path, const std::string& status_path,
                  const timeutil::Clock& clock);

}  // namespace pomly::timer
