#include "timer/status.h"

#include <fmt/format.h>

#include <cmath>
#include <cstddef>

#include "internal/errors/error.h"
#include "internal/json/reader.h"
#include "internal/json/writer.h"
#include "internal/models/timer_config.h"
#include "internal/platform/file.h"
#include "internal/timeutil/duration.h"
#include "internal/ui/output.h"
#include "store/lock_probe.h"
#include "timer/session.h"

namespace pomly::timer {
namespace {

// How long the status command waits for the database lock before it takes
// the store as held by a running timer.
constexpr std::chrono::milliseconds kLockWait{100};
// One try at the lock, no retry.
constexpr std::chrono::milliseconds kNoWait{1};

// A status file is one short JSON object; anything larger is not one.
constexpr std::size_t kMaxStatusFileSize = 64 * 1024;

}  // namespace

std::optional<Status> ReadStatusFile(const std::string& path) {
  std::optional<std::string> text;
  try {
    text = platform::ReadRegularFile(path, kMaxStatusFileSize, platform::Symlink::kRefuse);
  } catch (const Error& e) {
    if (e.code() == Code::kInvalid) throw;
    return std::nullopt;
  }
  if (!text) return std::nullopt;
  return DecodeStatus(*text);
}

std::string EncodeStatus(const Status& s) {
  json::Writer w;
  w.BeginObject();
  w.Key("end_date");
  w.String(timeutil::FormatRFC3339Nano(s.end_time));
  w.Key("name");
  w.String(s.name);
  w.Key("tags");
  if (s.tags) {
    w.BeginArray();
    for (const std::string& t : *s.tags) w.String(t);
    w.EndArray();
  } else {
    w.Null();
  }
  w.Key("work_cycle");
  w.Int(s.work_cycle);
  w.Key("long_break_interval");
  w.Int(s.long_break_interval);
  if (const std::optional<StatusDetail>& d = s.detail) {
    w.Key("duration");
    w.Int(d->duration.count());
    w.Key("stretch_start");
    w.String(timeutil::FormatRFC3339Nano(d->stretch_start));
    w.Key("day");
    w.String(d->day);
    w.Key("day_work");
    w.Int(d->day_work.count());
    w.Key("day_sessions");
    w.Int(d->day_sessions);
    w.Key("daily_goal");
    if (d->daily_goal) {
      models::Encode(w, *d->daily_goal);
    } else {
      w.Null();
    }
    w.Key("twenty_four_hour_clock");
    w.Bool(d->twenty_four_hour_clock);
  }
  w.EndObject();
  return w.Take();
}

Status DecodeStatus(std::string_view text) {
  Status s;
  const auto detail = [&s]() -> StatusDetail& {
    if (!s.detail) s.detail.emplace();
    return *s.detail;
  };
  json::ParseObject(text, [&](std::string_view key, json::Value& v) {
    if (key == "end_date") {
      const std::string t = json::GetString(v);
      s.end_time = t.empty() ? timeutil::Instant() : timeutil::ParseRFC3339(t);
    } else if (key == "name") {
      s.name = json::GetString(v);
    } else if (key == "tags") {
      s.tags = json::GetStringList(v);
    } else if (key == "work_cycle") {
      s.work_cycle = json::GetInt(v);
    } else if (key == "long_break_interval") {
      s.long_break_interval = json::GetInt(v);
    } else if (key == "duration") {
      detail().duration = timeutil::Duration(json::GetInt(v));
    } else if (key == "stretch_start") {
      const std::string t = json::GetString(v);
      detail().stretch_start = t.empty() ? timeutil::Instant() : timeutil::ParseRFC3339(t);
    } else if (key == "day") {
      detail().day = json::GetString(v);
    } else if (key == "day_work") {
      detail().day_work = timeutil::Duration(json::GetInt(v));
    } else if (key == "day_sessions") {
      detail().day_sessions = json::GetInt(v);
    } else if (key == "daily_goal") {
      detail().daily_goal = models::DecodeDailyGoal(v);
    } else if (key == "twenty_four_hour_clock") {
      detail().twenty_four_hour_clock = json::GetBool(v);
    }
  });
  return s;
}

void WriteStatusFile(const std::string& path, const Status& s) {
  const std::string text = EncodeStatus(s);
  // Owner-only like the database, and never through a link planted at its
  // name, which would send the write to another of the user's files.
  platform::WriteFile(path, std::as_bytes(std::span(text.data(), text.size())), 0600,
                      platform::Symlink::kRefuse);
}

std::string StatusLine(const Status& s, const timeutil::Instant& now) {
  // The same rounding as a running session's remainder: halves away from
  // zero, never below zero.
  const double left = std::round(timeutil::Seconds(s.end_time.Sub(now)));
  const int64_t t = left > 0 ? static_cast<int64_t>(left) : 0;
  return fmt::format("{}: {:02d}:{:02d}", SessionLabel(s.name, s.work_cycle, s.long_break_interval),
                     t / 60, t % 60);
}

void ReportStatus(const std::string& db_path, const std::string& status_path,
                  const timeutil::Clock& clock) {
  if (store::IsFree(db_path, kNoWait)) return;
  // Status bars run this every second, and a timer holds the store for the
  // whole countdown: a held lock together with a status file whose session is
  // still running is answer enough, without waiting the lock out. Anything
  // less clear (no file, a session that has just ended, a file that doesn't
  // read) waits as long as a command that holds the store briefly needs to
  // let it go, and is decided after.
  try {
    if (const std::optional<Status> s = ReadStatusFile(status_path)) {
      const timeutil::Instant now = clock.Now();
      if (s->end_time.After(now)) {
        ui::Write(StatusLine(*s, now) + "\n");
        return;
      }
    }
  } catch (const Error&) {
    // Decided below, once the wait has shown whether a timer holds the store.
  }
  if (store::IsFree(db_path, kLockWait)) return;
  // A timer is counting down, or finishing its session.
  const std::optional<Status> s = ReadStatusFile(status_path);
  if (!s) return;
  ui::Write(StatusLine(*s, clock.Now()) + "\n");
}

}  // namespace pomly::timer
