// A session as the running timer holds it: a work session or a break, its
// planned length, and the uninterrupted stretches in which it actually ran.
// The clock arithmetic here decides when a session ends, how much of it is
// left, and how its end is corrected before it is stored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/log/context.h"
#include "internal/log/value.h"
#include "internal/models/session.h"
#include "internal/models/timer_config.h"
#include "internal/timeutil/clock.h"
#include "internal/timeutil/instant.h"

namespace pomly::timer {

// One uninterrupted stretch. While the stretch runs its end is the planned
// end; once it stopped, the moment it stopped.
struct Timeline {
  timeutil::Instant start_time;
  timeutil::Instant end_time;
};

// What is left of a running session: t whole seconds in all (never negative),
// m = t / 60 (not limited to 59) and s = t - 60 * m.
struct Remainder {
  int64_t t = 0;
  int64_t m = 0;
  int64_t s = 0;

  // The log form: {"T":..,"M":..,"S":..}.
  [[nodiscard]] log::Value LogValue() const;
};

// Invariants: a session has at least one stretch from the moment it is
// created, and the first one starts at start_time. An operation that touches
// the last stretch of a session that has none (a damaged stored record) first
// adds one from start_time to end_time, so nothing ever reads past the list.
//
// Arithmetic follows the instants: a difference uses the monotonic readings
// when both ends carry one and the wall-clock times otherwise, and instants
// read back from the store carry none. None of the operations fails.
// A Session is a plain value; callers that share one between threads
// serialise access to it.
struct Session {
  timeutil::Instant start_time;  // when it began; its key in the store
  // Zero until set; the planned end while it runs; the actual (or corrected)
  // end once it stopped.
  timeutil::Instant end_time;
  models::SessType name;
  // The tags of the settings when the session was created; nullopt is "no list".
  std::optional<std::vector<std::string>> tags;
  std::vector<Timeline> timeline;  // oldest first
  timeutil::Duration duration{0};  // the planned length
  bool completed = false;          // the countdown reached zero

  // True when the end is set and the session is not completed: it was
  // interrupted and is being continued.
  [[nodiscard]] bool IsResuming() const;

  // A resuming session gets end = now + duration - (whole seconds already
  // run) and a new stretch from now to that end; any other session gets end =
  // start_time + duration, which also becomes the last stretch's end.
  void SetEndTime(const timeutil::Clock& clock);

  // The time until end_time, rounded to whole seconds (halves away from
  // zero) and clamped at zero.
  [[nodiscard]] Remainder Remaining(const timeutil::Clock& clock) const;

  // The sum of every stretch's length in seconds, monotonic where both ends
  // carry a reading.
  [[nodiscard]] double ElapsedTimeInSeconds() const;
  // The same sum in wall-clock time only.
  [[nodiscard]] double RealElapsedTimeInSeconds() const;

  // Ends the session and its last stretch now (with the monotonic reading).
  void UpdateEndTime(const timeutil::Clock& clock);

  // Corrects the end before the session is stored, logging what it found and
  // did with ctx's attributes. A completed session ends exactly what its
  // earlier stretches left of duration after its last stretch began; an
  // interrupted one loses the time by which the wall clock ran ahead of the
  // monotonic clock, when that is more than one second.
  void Normalise(const log::Context& ctx);

  // The stored record: the same fields, one stored stretch per stretch.
  [[nodiscard]] models::Session ToDBModel() const;
  // The session's JSON form for log records (the stored record's members,
  // without the store's escaping of "<", ">" and "&").
  [[nodiscard]] log::Value LogValue() const;

 private:
  // The last stretch, added first when there is none.
  Timeline& lastStretch();
};

// A session rebuilt from its stored record, stretch by stretch. Its instants
// carry no monotonic reading.
[[nodiscard]] Session FromDBModel(const models::Session& stored);

// The JSON form of a list of stretches, for log records.
[[nodiscard]] log::Value TimelineLogValue(const std::vector<Timeline>& timeline);

// The label of a session of kind name, as the countdown header and the status
// line show it: "[Work 2/4]" (work_cycle of long_break_interval), "[Short break]",
// "[Long break]"; empty for any other kind.
[[nodiscard]] std::string SessionLabel(std::string_view name, int64_t work_cycle,
                                       int64_t long_break_interval);

}  // namespace pomly::timer
