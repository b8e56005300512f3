// The stored form of a paused timer: its settings, when it was saved, when it
// started and which session it was running. These records are the values of
// the database's "timers" bucket; Encode and Decode are their only writer and
// reader.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "internal/json/writer.h"
#include "internal/models/timer_config.h"
#include "internal/timeutil/instant.h"

namespace pomly::models {

struct Timer {
  // The settings the timer runs with; nullopt is stored as null.
  std::optional<TimerConfig> opts;
  timeutil::Instant paused_time;  // when the timer was saved
  timeutil::Instant start_time;   // when it started; also the record's key
  timeutil::Instant session_key;  // start of the session it was running
  int64_t work_cycle = 0;
};

// Writes t as one compact JSON object with the members opts, paused_time,
// start_time, session_key and work_cycle, in that order, always all present.
void Encode(json::Writer& w, const Timer& t);
[[nodiscard]] std::string EncodeTimer(const Timer& t);

// Reads a record written by Encode, tolerating any member order, unknown
// members (ignored) and missing or null ones (left empty). Bad JSON or a
// member of the wrong type throws pomly::Error (kCorrupt) naming the member.
[[nodiscard]] Timer DecodeTimer(std::string_view text);

}  // namespace pomly::models
