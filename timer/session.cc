/*
 * Plans a session's end from the clock, measures how long its stretches ran, corrects the end and
 * converts the session to and from its stored record. SetEndTime plans an end, UpdateEndTime
 * replaces it with the moment the session stopped, and Normalise corrects that moment before
 * ToDBModel copies the fields out. The end is held twice, in end_time and in the last stretch, so
 * the methods that move it write both. Normalise compares monotonic with wall-clock time, so it
 * has to run on the live session: FromDBModel drops the monotonic readings.
 */
#include "timer/session.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "internal/json/writer.h"
#include "internal/log/log.h"
#include "internal/timeutil/duration.h"

namespace pomly::timer {
namespace {

using timeutil::Duration;
using timeutil::Seconds;

// a - b for durations, saturated at the int64 range.
Duration saturatingSub(Duration a, Duration b) {
  int64_t out;
  // On overflow b's sign alone tells the direction: taking away a negative b runs past the
  // maximum, a positive b past the minimum.
  if (__builtin_sub_overflow(a.count(), b.count(), &out)) {
    out = b.count() < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  }
  return Duration(out);
}

// Whole seconds of a non-fractional double as a duration, saturated.
Duration wholeSeconds(double seconds) { return timeutil::FromSeconds(std::trunc(seconds)); }

double stretchSeconds(const Timeline& t) { return Seconds(t.end_time.Sub(t.start_time)); }

double stretchWallSeconds(const Timeline& t) {
  return Seconds(t.end_time.StripMonotonic().Sub(t.start_time.StripMonotonic()));
}

}  // namespace

log::Value Remainder::LogValue() const { return log::Value::Group({{"T", t}, {"M", m}, {"S", s}}); }

// There is no separate flag, so a new session counts as resuming as soon as SetEndTime has given
// it an end.
bool Session::IsResuming() const { return !end_time.IsZero() && !completed; }

Timeline& Session::lastStretch() {
  if (timeline.empty()) timeline.push_back({start_time, end_time});
  return timeline.back();
}

void Session::SetEndTime(const timeutil::Clock& clock) {
  if (IsResuming()) {
    // One reading serves as both the new stretch's start and the base of its end, so the stretch
    // is exactly as long as the time left.
    const timeutil::Instant now = clock.Now();
    // Only whole seconds already run are taken off, so a resumed session
    // may run up to a second longer than planned; Normalise corrects the
    // stored end.
    end_time = now.Add(saturatingSub(duration, wholeSeconds(ElapsedTimeInSeconds())));
    // The push comes after the elapsed time is summed: added earlier, the stretch would count its
    // planned length as time already run.
    timeline.push_back({now, end_time});
    return;
  }
  end_time = start_time.Add(duration);
  lastStretch().end_time = end_time;
}

Remainder Session::Remaining(const timeutil::Clock& clock) const {
  // Rounding comes before the split, so 59.5 seconds left gives t = 60 and shows as m = 1, s = 0
  // rather than s = 60.
  const double left = std::round(Seconds(end_time.Sub(clock.Now())));
  Remainder r;
  r.t = left > 0 ? static_cast<int64_t>(left) : 0;
  r.m = r.t / 60;
  r.s = r.t - 60 * r.m;
  return r;
}

// A stretch still running counts with its planned end, so the sum is time really run once
// UpdateEndTime has closed the stretch. No stretches give 0.
double Session::ElapsedTimeInSeconds() const {
  double sum = 0;
  for (const Timeline& t : timeline) sum += stretchSeconds(t);
  return sum;
}

double Session::RealElapsedTimeInSeconds() const {
  double sum = 0;
  for (const Timeline& t : timeline) sum += stretchWallSeconds(t);
  return sum;
}

void Session::UpdateEndTime(const timeutil::Clock& clock) {
  end_time = clock.Now();
  lastStretch().end_time = end_time;
}

void Session::Normalise(const log::Context& ctx) {
  const double mono = ElapsedTimeInSeconds();
  const double real = RealElapsedTimeInSeconds();
  const double dur = Seconds(duration);
  log::Info("session duration timings",
            {{"monotonic_elapsed", mono},
             {"real_elapsed", real},
             {"session_duration_secs", dur},
             {"seconds_left", dur - mono},
             {"session_completed", completed},
             {"session_timeline", TimelineLogValue(timeline)}},
            ctx);

  if (completed) {
    // The earlier stretches count as they ran; the last one is given what
    // they left of the planned length, whatever delays the countdown had.
    Timeline& last = lastStretch();
    double before_last = 0;
    // Planned 1500 s with one earlier stretch of 600 s leaves 900 s for the last one.
    for (size_t i = 0; i + 1 < timeline.size(); ++i) before_last += stretchSeconds(timeline[i]);
    const timeutil::Instant end = last.start_time.Add(timeutil::FromSeconds(dur - before_last));
    log::Info("normalizing completed session end time", {{"end_time", end}}, ctx);
    last.end_time = end;
    end_time = end;
    return;
  }

  // The wall clock moves on while the machine sleeps and the monotonic clock
  // doesn't: that difference is time the session did not run.
  const double diff = real - mono;
  // A wall clock set back gives a negative difference and leaves the end alone.
  if (diff > 1.0) {
    const timeutil::Instant end = end_time.Add(-timeutil::FromSeconds(diff));
    log::Info(
        "normalizing interrupted session end time due to difference in monotonic and real "
        "timings",
        {{"end_time", end}, {"timing_diff_secs", diff}}, ctx);
    end_time = end;
    lastStretch().end_time = end;
  }
}

models::Session Session::ToDBModel() const {
  models::Session out;
  out.start_time = start_time;
  out.end_time = end_time;
  out.name = name;
  out.tags = tags;
  out.timeline.reserve(timeline.size());
  for (const Timeline& t : timeline) out.timeline.push_back({t.start_time, t.end_time});
  out.duration = duration;
  out.completed = completed;
  return out;
}

log::Value Session::LogValue() const {
  json::Writer w(/*escape_html=*/false);
  models::Encode(w, ToDBModel());
  return log::Value::Json(w.Take());
}

Session FromDBModel(const models::Session& stored) {
  Session s;
  // A record taken straight from ToDBModel may still hold monotonic readings; stripping makes it
  // behave like one read from disk.
  s.start_time = stored.start_time.StripMonotonic();
  s.end_time = stored.end_time.StripMonotonic();
  s.name = stored.name;
  s.tags = stored.tags;
  s.timeline.reserve(stored.timeline.size());
  for (const models::SessionTimeline& t : stored.timeline) {
    s.timeline.push_back({t.start_time.StripMonotonic(), t.end_time.StripMonotonic()});
  }
  s.duration = stored.duration;
  s.completed = stored.completed;
  return s;
}

log::Value TimelineLogValue(const std::vector<Timeline>& timeline) {
  json::Writer w(/*escape_html=*/false);
  // An empty list is logged as null, not [].
  if (timeline.empty()) {
    w.Null();
  } else {
    w.BeginArray();
    for (const Timeline& t : timeline)
      models::Encode(w, models::SessionTimeline{t.start_time, t.end_time});
    w.EndArray();
  }
  return log::Value::Json(w.Take());
}

std::string SessionLabel(std::string_view name, int64_t work_cycle, int64_t long_break_interval) {
  if (name == models::kWork) return fmt::format("[Work {}/{}]", work_cycle, long_break_interval);
  if (name == models::kShortBreak) return "[Short break]";
  if (name == models::kLongBreak) return "[Long break]";
  return {};
}

}  // namespace pomly::timer
