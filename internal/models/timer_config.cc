/*
 * Writes the timer settings as JSON and reads them back. Both decoders hand every member to
 * readMember, which starts from a default TimerConfig, so whatever a record lacks keeps its
 * default. The member names appear once in Encode and once in readMember; a name changed in just
 * one of them is silently skipped on reading, and records already stored keep the old name.
 */
#include "internal/models/timer_config.h"

namespace pomly::models {

// Looks up with find, since operator[] would insert an entry and cannot be used on a const map.
// The map's std::less<> lets the string_view be compared without building a string. A kind stored
// with zero and a missing one give the same result.
timeutil::Duration TimerConfig::DurationOf(std::string_view kind) const {
  auto it = duration.find(kind);
  return it == duration.end() ? timeutil::Duration(0) : it->second;
}

std::string TimerConfig::MessageOf(std::string_view kind) const {
  auto it = message.find(kind);
  return it == message.end() ? std::string() : it->second;
}

void Encode(json::Writer& w, const TimerConfig& c) {
  w.BeginObject();
  w.Key("duration");
  w.BeginObject();
  // The map iterates in sorted order, so equal configs give identical text however they were
  // filled.
  for (const auto& [kind, d] : c.duration) {
    w.Key(kind);
    // The count is in nanoseconds: 25 minutes is written as 1500000000000.
    w.Int(d.count());
  }
  w.EndObject();
  w.Key("message");
  w.BeginObject();
  for (const auto& [kind, text] : c.message) {
    w.Key(kind);
    w.String(text);
  }
  w.EndObject();
  // The stored name differs from the field, ambient_sound; play_sound_on_break is likewise stored
  // as sound_on_break.
  w.Key("sound");
  w.String(c.ambient_sound);
  w.Key("break_sound");
  w.String(c.break_sound);
  w.Key("work_sound");
  w.String(c.work_sound);
  w.Key("path_to_config");
  w.String(c.path_to_config);
  w.Key("path_to_db");
  w.String(c.path_to_db);
  w.Key("session_cmd");
  w.String(c.session_cmd);
  w.Key("tags");
  // A missing list is written as null and an empty one as [], so the two stay distinct when read
  // back.
  if (c.tags) {
    w.BeginArray();
    for (const auto& tag : *c.tags) w.String(tag);
    w.EndArray();
  } else {
    w.Null();
  }
  w.Key("long_break_interval");
  w.Int(c.long_break_interval);
  w.Key("notify");
  w.Bool(c.notify);
  w.Key("dark_theme");
  w.Bool(c.dark_theme);
  w.Key("twenty_four_hour_clock");
  w.Bool(c.twenty_four_hour_clock);
  w.Key("sound_on_break");
  w.Bool(c.play_sound_on_break);
  w.Key("auto_start_break");
  w.Bool(c.auto_start_break);
  w.Key("auto_start_work");
  w.Bool(c.auto_start_work);
  w.Key("strict");
  w.Bool(c.strict);
  w.EndObject();
}

std::string EncodeTimerConfig(const TimerConfig& c) {
  json::Writer w;
  Encode(w, c);
  return w.Take();
}

namespace {

// Stores one member of a stored record into c; unknown keys are skipped.
void readMember(TimerConfig& c, std::string_view key, json::Value& value) {
  if (key == "duration") {
    // Entries of a repeated member add to those already read.
    json::ForEachMember(value, [&](std::string_view kind, json::Value& d) {
      // Assigning through operator[] means that a kind listed twice keeps its last length.
      c.duration[std::string(kind)] = timeutil::Duration(json::GetInt(d));
    });
  } else if (key == "message") {
    json::ForEachMember(value, [&](std::string_view kind, json::Value& text) {
      c.message[std::string(kind)] = json::GetString(text);
    });
  } else if (key == "sound") {
    c.ambient_sound = json::GetString(value);
  } else if (key == "break_sound") {
    c.break_sound = json::GetString(value);
  } else if (key == "work_sound") {
    c.work_sound = json::GetString(value);
  } else if (key == "path_to_config") {
    c.path_to_config = json::GetString(value);
  } else if (key == "path_to_db") {
    c.path_to_db = json::GetString(value);
  } else if (key == "session_cmd") {
    c.session_cmd = json::GetString(value);
  } else if (key == "tags") {
    c.tags = json::GetStringList(value);
  } else if (key == "long_break_interval") {
    c.long_break_interval = json::GetInt(value);
  } else if (key == "notify") {
    c.notify = json::GetBool(value);
  } else if (key == "dark_theme") {
    c.dark_theme = json::GetBool(value);
  } else if (key == "twenty_four_hour_clock") {
    c.twenty_four_hour_clock = json::GetBool(value);
  } else if (key == "sound_on_break") {
    c.play_sound_on_break = json::GetBool(value);
  } else if (key == "auto_start_break") {
    c.auto_start_break = json::GetBool(value);
  } else if (key == "auto_start_work") {
    c.auto_start_work = json::GetBool(value);
  } else if (key == "strict") {
    c.strict = json::GetBool(value);
  }
}

}  // namespace

// For settings nested in another record, such as a timer's opts; it reads from the caller's parse
// instead of starting its own.
TimerConfig DecodeTimerConfig(json::Value& v) {
  TimerConfig c;
  json::ForEachMember(v,
                      [&](std::string_view key, json::Value& value) { readMember(c, key, value); });
  return c;
}

// For text that is a whole settings record. The text null is accepted and gives a default config.
TimerConfig DecodeTimerConfig(std::string_view text) {
  TimerConfig c;
  json::ParseObject(text,
                    [&](std::string_view key, json::Value& value) { readMember(c, key, value); });
  return c;
}

}  // namespace pomly::models
