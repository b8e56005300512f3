// The fields of a stored session record as the export formats show them:
// readable texts and numbers taken from the record in place
// (models::SessionRecordView), without decoding it into a session, so that an
// export of years of history costs little more than copying it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/models/session_record.h"
#include "internal/timeutil/rfc3339.h"

namespace pomly::exchange {

// The text of a JSON string as the record writes it (quotes included).
[[nodiscard]] std::string UnquoteName(std::string_view quoted);

// The session's tags; empty for none (null and [] alike).
[[nodiscard]] std::vector<std::string> TagsOf(const models::SessionRecordView& r);

// The time as the record writes it: RFC 3339 with its own offset, the
// fraction only when not zero.
[[nodiscard]] std::string TimeText(const timeutil::WrittenTime& t);

// Whether a time is set (not the zero instant 0001-01-01T00:00:00Z).
[[nodiscard]] bool IsSet(const timeutil::WrittenTime& t);

// The nanoseconds from a to b (negative when b lies before a).
[[nodiscard]] int64_t NanosBetween(const timeutil::WrittenTime& a, const timeutil::WrittenTime& b);

// The time the session ran: the sum of its stretches, in nanoseconds.
[[nodiscard]] int64_t WorkedNanos(const models::SessionRecordView& r);

// Nanoseconds as decimal seconds: "1500", "1500.25", "-0.5" (no trailing
// fraction zeros, no fraction when whole).
[[nodiscard]] std::string SecondsText(int64_t nanos);

}  // namespace pomly::exchange
