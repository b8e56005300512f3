#include "timer/status_bar.h"

#include "config/run_settings.h"
#include "internal/errors/error.h"
#include "internal/ui/output.h"
#include "store/client.h"
#include "timer/status.h"
#include "timer/today.h"

namespace pomly::timer {
namespace {

// The same waits as the plain status line (status.cc): one try at the lock,
// then, when what the status file says is not clear, the time a command that
// holds the store briefly needs to let it go.
constexpr std::chrono::milliseconds kNoWait{1};
constexpr std::chrono::milliseconds kLockWait{100};

// What the store said: held by a timer, or free with today's work in it.
struct Look {
  bool held = false;
  models::DayProgress today;
};

Look lookAtStore(const std::string& db_path, const timeutil::Instant& now,
                 std::chrono::milliseconds wait) {
  std::unique_ptr<store::Client> reader;
  try {
    reader = store::OpenReader(db_path, wait);
  } catch (const Error& e) {
    // No database yet: nothing recorded, and no timer (it would have made one).
    if (e.code() == Code::kNotFound) return {};
    throw;
  }
  if (!reader) return {.held = true, .today = {}};
  return {.held = false, .today = StoredProgress(*reader, DayOf(now))};
}

// Whether what is printed with no timer shows the goal: only then is the
// settings file read for it (parsing it costs as much as the rest of the
// idle form).
bool idleShowsGoal(const BarRequest& r) {
  const std::optional<StatusTemplate>& t = r.idle_format ? r.idle_format : r.format;
  return r.json || !r.goal_flag.empty() || !t || t->Uses("goal") || t->Uses("goal_percent");
}

void print(const StatusFields& fields, const std::optional<StatusTemplate>& format, bool json) {
  const std::string text = format ? format->Render(fields) : DefaultStatusText(fields);
  ui::Write((json ? StatusJSON(fields, text) : text) + "\n");
}

}  // namespace

void ReportBarStatus(const std::string& db_path, const std::string& status_path,
                     const timeutil::Clock& clock, const BarRequest& request) {
  const auto idle = [&](const std::optional<models::DayProgress>& today) {
    std::optional<models::DailyGoal> goal;
    if (idleShowsGoal(request))
      goal = config::DailyGoalFor(request.settings_path, request.goal_flag);
    print(IdleStatus(today, goal), request.idle_format ? request.idle_format : request.format,
          request.json);
  };
  const auto running = [&](const Status& s) {
    std::optional<std::optional<models::DailyGoal>> goal;
    if (!request.goal_flag.empty()) goal = config::DailyGoalFor("", request.goal_flag);
    print(RunningStatus(s, clock.Now(), goal ? &*goal : nullptr), request.format, request.json);
  };

  Look look = lookAtStore(db_path, clock.Now(), kNoWait);
  if (!look.held) return idle(look.today);
  // A held lock and a session still running in the status file: the answer,
  // without waiting the lock out (bars ask every second).
  std::optional<Status> s;
  try {
    s = ReadStatusFile(status_path);
  } catch (const Error&) {
    // Decided below, once the wait has shown whether a timer holds the store.
  }
  if (s && s->end_time.After(clock.Now())) return running(*s);
  look = lookAtStore(db_path, clock.Now(), kLockWait);
  if (!look.held) return idle(look.today);
  // A timer is finishing its session (its countdown shows 00:00).
  s = ReadStatusFile(status_path);
  if (s) return running(*s);
  idle(std::nullopt);
}

}  // namespace pomly::timer
