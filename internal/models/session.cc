/*
 * Writes sessions to JSON and reads them back. Encoding goes down from the session to its
 * stretches and instants in a fixed member order, while decoding dispatches on member names and so
 * accepts any order. Both directions share one pair of functions for instants, which keeps the
 * time form the same at every level.
 */
#include "internal/models/session.h"

#include "internal/errors/error.h"

namespace pomly::models {

void EncodeTime(json::Writer& w, const timeutil::Instant& t) {
  w.String(timeutil::FormatRFC3339Nano(t));
}

// Null is taken before the text is read, since it stands for the zero instant and isn't damage.
timeutil::Instant DecodeTime(json::Value& v) {
  if (json::IsNull(v)) return {};
  const std::string text = json::GetString(v);
  try {
    return timeutil::ParseRFC3339(text);
  } catch (const Error& e) {
    // A time that doesn't read is damage in the stored record.
    throw Error(e.what(), Code::kCorrupt);
  }
}

void Encode(json::Writer& w, const SessionTimeline& t) {
  w.BeginObject();
  w.Key("start_time");
  EncodeTime(w, t.start_time);
  w.Key("end_time");
  EncodeTime(w, t.end_time);
  w.EndObject();
}

void Encode(json::Writer& w, const Session& s) {
  w.BeginObject();
  w.Key("start_time");
  EncodeTime(w, s.start_time);
  w.Key("end_time");
  EncodeTime(w, s.end_time);
  w.Key("name");
  w.String(s.name);
  w.Key("tags");
  // An absent list becomes null and a present but empty one becomes [], so the record keeps the
  // two apart.
  if (s.tags) {
    w.BeginArray();
    for (const auto& tag : *s.tags) w.String(tag);
    w.EndArray();
  } else {
    w.Null();
  }
  w.Key("timeline");
  // The vector has no absent state, so here empty itself is written as null.
  if (s.timeline.empty()) {
    w.Null();
  } else {
    w.BeginArray();
    for (const auto& t : s.timeline) Encode(w, t);
    w.EndArray();
  }
  w.Key("duration");
  w.Int(s.duration.count());
  w.Key("completed");
  w.Bool(s.completed);
  w.EndObject();
}

// Uses a default-made Writer and its escaping; a caller that needs other settings passes its own
// Writer to Encode.
std::string EncodeSession(const Session& s) {
  json::Writer w;
  Encode(w, s);
  return w.Take();
}

namespace {

// A stretch that lacks a bound keeps the default instant there; nothing checks that the end
// follows the start.
SessionTimeline decodeTimeline(json::Value& v) {
  SessionTimeline t;
  json::ForEachMember(v, [&](std::string_view key, json::Value& value) {
    if (key == "start_time") {
      t.start_time = DecodeTime(value);
    } else if (key == "end_time") {
      t.end_time = DecodeTime(value);
    }
  });
  return t;
}

}  // namespace

// Starts from a default session and fills in what the text holds, so missing members keep their
// defaults: no stretches, zero duration, not completed.
Session DecodeSession(std::string_view text) {
  Session s;
  json::ParseObject(text, [&](std::string_view key, json::Value& value) {
    if (key == "start_time") {
      s.start_time = DecodeTime(value);
    } else if (key == "end_time") {
      s.end_time = DecodeTime(value);
    } else if (key == "name") {
      s.name = json::GetString(value);
    } else if (key == "tags") {
      s.tags = json::GetStringList(value);
    } else if (key == "timeline") {
      // A repeated member replaces the list read before it.
      s.timeline.clear();
      json::ForEachElement(value, [&](json::Value& e) { s.timeline.push_back(decodeTimeline(e)); });
    } else if (key == "duration") {
      s.duration = timeutil::Duration(json::GetInt(value));
    } else if (key == "completed") {
      s.completed = json::GetBool(value);
    }
  });
  return s;
}

}  // namespace pomly::models
