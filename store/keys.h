// The layout of the session store above the engine: bucket names, the version
// record, and the texts that turn instants into keys. Keys are compared as
// bytes, so these forms decide the order in which sessions are found.
#pragma once

#include <string>
#include <string_view>

#include "internal/errors/error.h"
#include "internal/timeutil/instant.h"

namespace pomly::store {

// The three top-level buckets, created in this order when missing.
inline constexpr std::string_view kSessionsBucket = "sessions";  // start text -> Session
inline constexpr std::string_view kTimersBucket = "timers";      // start text -> Timer
inline constexpr std::string_view kMetaBucket = "pomly";         // "version" -> version text

// Under kMetaBucket, the format version as plain text. A file without it was
// written before the 1.4.0 format (durations in minutes, other key forms).
inline constexpr std::string_view kVersionKey = "version";
inline constexpr std::string_view kCurrentVersion = "v1.4.2";

// The key of a session or timer: its start in its own zone offset, RFC 3339
// with the nanoseconds as up to nine digits (trailing zeros dropped, none when
// zero) and "Z" for a zero offset: "2024-03-10T09:15:30.5+01:00".
[[nodiscard]] std::string KeyText(const timeutil::Instant& t);

// A bound of the session range scan: the key form without any fraction (the
// fraction is dropped, not rounded): "2024-03-10T09:15:30+01:00".
[[nodiscard]] std::string RangeBoundText(const timeutil::Instant& t);

// The error of a stored record that can't be read, naming the key it lies
// under: "record <key>: <cause's text>", with the code of cause. Bytes of the
// key outside printable ASCII are written as \xNN, since a damaged file's key
// may hold anything (terminal control sequences included).
[[nodiscard]] Error RecordError(std::string_view key, const Error& cause);

}  // namespace pomly::store
