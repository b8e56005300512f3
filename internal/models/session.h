// The stored form of a recorded session and of its uninterrupted stretches.
// These records are the values of the database's "sessions" bucket, so their
// JSON text is a file format: Encode and Decode below are its writer and its
// full reader, and a record read back and written again gives the same bytes
// (session_record.h reads that written form in place, with Decode behind it).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/json/reader.h"
#include "internal/json/writer.h"
#include "internal/models/tag_list.h"
#include "internal/models/timer_config.h"
#include "internal/timeutil/instant.h"

namespace pomly::models {

// One uninterrupted stretch in which a session ran.
struct SessionTimeline {
  timeutil::Instant start_time;
  timeutil::Instant end_time;
};

// A work session as the store keeps it. Instants read back carry no
// monotonic reading and keep the zone offset they were written with.
struct Session {
  timeutil::Instant start_time;  // also the record's key in the store
  timeutil::Instant end_time;    // zero when never set
  SessType name;
  TagList tags;
  std::vector<SessionTimeline> timeline;  // oldest first; stored as null when empty
  // The planned length. Files from before the 1.4.0 format hold minutes here;
  // the store converts them once when it opens such a file.
  timeutil::Duration duration{0};
  bool completed = false;
};

// Writes an instant as a JSON text in the store's time form: RFC 3339 with up
// to nine fraction digits (trailing zeros dropped) and the instant's own offset,
// "Z" for a zero offset. The zero instant is "0001-01-01T00:00:00Z".
void EncodeTime(json::Writer& w, const timeutil::Instant& t);
// Reads an instant written by EncodeTime (any RFC 3339 text with an offset);
// null gives the zero instant. Throws pomly::Error (kCorrupt) for anything else.
[[nodiscard]] timeutil::Instant DecodeTime(json::Value& v);

// Writes s as one compact JSON object with the members start_time, end_time,
// name, tags, timeline, duration (integer nanoseconds) and completed, in that
// order and always all present. The writer decides the escaping of "<", ">"
// and "&": escaped for the store, left alone for log records.
void Encode(json::Writer& w, const Session& s);
void Encode(json::Writer& w, const SessionTimeline& t);
[[nodiscard]] std::string EncodeSession(const Session& s);

// Reads a record written by Encode, or any JSON object with those members in
// any order: unknown members are ignored, missing or null ones leave the field
// empty. Bad JSON or a member of the wrong type throws pomly::Error (kCorrupt)
// naming the member.
[[nodiscard]] Session DecodeSession(std::string_view text);

}  // namespace pomly::models
