// The timer settings record: how long each kind of session lasts, what is
// said when it starts, sounds, the session command, tags and switches. A
// paused timer stores a copy of it, so its JSON form is a file format that a
// later run must read back; Encode and Decode below are its only writer and
// reader.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "internal/json/reader.h"
#include "internal/json/writer.h"
#include "internal/models/tag_list.h"
#include "internal/timeutil/instant.h"

namespace pomly::models {

// The kind of a session. These exact texts are stored, used as map keys and
// shown; comparisons are exact and case-sensitive. A record read back may
// hold other texts as map keys; they are kept as they are.
using SessType = std::string;
inline constexpr std::string_view kWork = "Work session";
inline constexpr std::string_view kShortBreak = "Short break";
inline constexpr std::string_view kLongBreak = "Long break";

// Maps keyed by kind, iterated (and written) in ascending byte order of the
// texts: "Long break", "Short break", "Work session".
using DurationMap = std::map<SessType, timeutil::Duration, std::less<>>;
using MessageMap = std::map<SessType, std::string, std::less<>>;

struct TimerConfig {
  DurationMap duration;       // length of each kind of session
  MessageMap message;         // shown when a session of that kind starts
  std::string ambient_sound;  // plays during sessions; empty: none
  std::string break_sound;    // when a work session ends; empty or "off": none
  std::string work_sound;     // when a break ends; empty or "off": none
  std::string path_to_config;
  std::string path_to_db;
  std::string session_cmd;  // run after each session; empty: none
  // Tags given to every new session.
  TagList tags;
  int64_t long_break_interval = 0;  // work sessions before a long break
  bool notify = false;
  bool dark_theme = false;
  bool twenty_four_hour_clock = false;
  bool play_sound_on_break = false;
  bool auto_start_break = false;
  bool auto_start_work = false;
  bool strict = false;

  // The entry for kind, or a zero duration / empty text when the map lacks it.
  [[nodiscard]] timeutil::Duration DurationOf(std::string_view kind) const;
  [[nodiscard]] std::string MessageOf(std::string_view kind) const;

  friend bool operator==(const TimerConfig&, const TimerConfig&) = default;
};

// Writes c as one compact JSON object: all seventeen members in field order,
// durations as integer nanoseconds, tags as null when there is no list.
void Encode(json::Writer& w, const TimerConfig& c);
[[nodiscard]] std::string EncodeTimerConfig(const TimerConfig& c);

// Reads a record written by Encode, or any JSON object with those members in
// any order: unknown members are ignored, missing or null ones leave the field
// empty. A value of the wrong type throws pomly::Error (kCorrupt) naming the
// member.
[[nodiscard]] TimerConfig DecodeTimerConfig(json::Value& v);
[[nodiscard]] TimerConfig DecodeTimerConfig(std::string_view text);

// The default session lengths in minutes and the default number of work
// sessions before a long break: what a new settings file receives, what the
// first-run questions offer and what the help texts name.
inline constexpr int64_t kDefaultWorkMinutes = 25;
inline constexpr int64_t kDefaultShortBreakMinutes = 5;
inline constexpr int64_t kDefaultLongBreakMinutes = 15;
inline constexpr int64_t kDefaultLongBreakInterval = 4;

// One first-run default: a settings-file key and its value, typed as the
// settings reader registers it.
struct SettingDefault {
  std::string_view key;
  std::variant<timeutil::Duration, std::string_view, int64_t, bool> value;
};

// The defaults a new settings file receives, in the order they are
// registered. The keys are settings-file keys, not the JSON member names.
inline constexpr std::array<SettingDefault, 17> kTimerDefaults = {{
    {"work_duration", timeutil::Duration(std::chrono::minutes(kDefaultWorkMinutes))},
    {"work_msg", std::string_view("Pomly on your task")},
    {"short_break_msg", std::string_view("Take a breather")},
    {"short_break_duration", timeutil::Duration(std::chrono::minutes(kDefaultShortBreakMinutes))},
    {"long_break_msg", std::string_view("Take a long break")},
    {"long_break_duration", timeutil::Duration(std::chrono::minutes(kDefaultLongBreakMinutes))},
    {"long_break_interval", kDefaultLongBreakInterval},
    {"auto_start_break", true},
    {"auto_start_work", false},
    {"notify", true},
    {"sound_on_break", false},
    {"sound", std::string_view("")},
    {"session_cmd", std::string_view("")},
    {"dark_theme", true},
    {"break_sound", std::string_view("bell")},
    {"work_sound", std::string_view("loud_bell")},
    {"strict", false},
}};

}  // namespace pomly::models
