/*
 * Builds the variable list from a session; the time it ran depends on the moment, because a
 * starting session's last stretch is still only planned.
 */
#include "timer/session_env.h"

#include <fmt/format.h>

#include <cmath>

#include "internal/timeutil/duration.h"
#include "timer/status_fields.h"

namespace pomly::timer {
namespace {

// Rounds to the nearest second, so 642.7 gives 643, and turns a negative value into 0.
std::string wholeSeconds(double seconds) {
  return std::to_string(static_cast<int64_t>(std::llround(std::max(0.0, seconds))));
}

}  // namespace

process::ExtraEnv SessionEnv(const Session& s, SessionMoment moment, std::string_view next_kind,
                             const std::optional<timeutil::Duration>& today) {
  double ran = 0;
  if (moment == SessionMoment::kEnded) {
    ran = s.ElapsedTimeInSeconds();
  } else if (!s.timeline.empty()) {
    // The last stretch is the one about to run.
    Session earlier = s;
    // Dropped from a copy, since its planned length would otherwise count as time run.
    earlier.timeline.pop_back();
    ran = earlier.ElapsedTimeInSeconds();
  }
  process::ExtraEnv env = {
      {"POMLY_SESSION_NAME", s.name},
      {"POMLY_SESSION_KIND", std::string(KindId(s.name))},
      {"POMLY_SESSION_TAGS", s.tags ? fmt::format("{}", fmt::join(*s.tags, ",")) : ""},
      {"POMLY_SESSION_START", timeutil::FormatRFC3339(s.start_time)},
      {"POMLY_SESSION_END", timeutil::FormatRFC3339(s.end_time)},
      {"POMLY_SESSION_SECONDS", wholeSeconds(ran)},
      {"POMLY_SESSION_COMPLETED", s.completed ? "true" : "false"},
      {"POMLY_NEXT_KIND", std::string(KindId(next_kind))},
  };
  // Leaving the variable out keeps an unknown total apart from a total of 0.
  if (today) env.emplace_back("POMLY_TODAY_SECONDS", wholeSeconds(timeutil::Seconds(*today)));
  return env;
}

}  // namespace pomly::timer
