// What the session commands are told: environment variables describing the
// session that just ended (session_cmd) or is starting (session_start_cmd),
// so a script can log it, post it or toggle do-not-disturb without asking
// the store.
#pragma once

#include <optional>
#include <string_view>

#include "internal/platform/process/process.h"
#include "internal/timeutil/instant.h"
#include "timer/session.h"

namespace pomly::timer {

// When the command runs.
enum class SessionMoment { kStarting, kEnded };

// The variables, in this order:
//   POMLY_SESSION_NAME       Work session, Short break, Long break
//   POMLY_SESSION_KIND       work, short-break, long-break
//   POMLY_SESSION_TAGS       the tags joined by "," (empty without tags)
//   POMLY_SESSION_START      the session's start, RFC 3339 (whole seconds)
//   POMLY_SESSION_END        its end (planned, when starting), RFC 3339
//   POMLY_SESSION_SECONDS    whole seconds it ran (when starting, in earlier
//                            stretches of a resumed session; else 0)
//   POMLY_SESSION_COMPLETED  true or false
//   POMLY_NEXT_KIND          the kind of the session that follows it
//   POMLY_TODAY_SECONDS      whole seconds of work today, this session
//                            included when it ended; left out when the day's
//                            work could not be read
[[nodiscard]] process::ExtraEnv SessionEnv(const Session& s, SessionMoment moment,
                                           std::string_view next_kind,
                                           const std::optional<timeutil::Duration>& today);

}  // namespace pomly::timer
