// The running Pomodoro cycle: a Timer creates sessions, counts each one down
// in the terminal once a second, stores work sessions and itself, announces
// the end of a session and starts the next one of the right kind, at once or
// when the user presses ENTER. It runs until an interrupt or an error ends it.
//
// The default command makes a fresh timer with New and its first work session
// with NewSession; resuming rebuilds one from the store (New, then the stored
// start_time, paused_time, session_key and work_cycle set on it). Both then
// hand it a logging context and a work session to Run.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "config/run_settings.h"
#include "internal/log/context.h"
#include "internal/log/value.h"
#include "internal/models/timer.h"
#include "internal/models/timer_config.h"
#include "internal/platform/signals.h"
#include "internal/timeutil/clock.h"
#include "internal/timeutil/instant.h"
#include "internal/ui/input.h"
#include "store/db.h"
#include "timer/announce.h"
#include "timer/session.h"
#include "timer/today.h"

namespace pomly::timer {

// Beats once per period, starting one period after it was made.
class Ticker {
 public:
  virtual ~Ticker() = default;
  // Blocks until the next beat. Beats that were missed while the caller was
  // busy are not made up for: the next call returns at the next one due.
  virtual void Wait() = 0;
};

// A ticker on the monotonic clock, first beat one period from now.
[[nodiscard]] std::unique_ptr<Ticker> NewTicker(timeutil::Duration period);

// Everything the timer touches outside itself, so tests can replace it.
struct TimerSeams {
  const timeutil::Clock* clock = nullptr;  // must outlive the timer
  std::function<std::unique_ptr<Ticker>(timeutil::Duration period)> new_ticker;
  ui::LineReader* input = nullptr;          // the ENTER prompt; must outlive the timer
  platform::SignalHub* signals = nullptr;   // where watchers subscribe; must outlive it
  std::function<void(int status)> exit;     // ends the process; does not return in production
  std::function<AnnounceSeams()> announce;  // called once, by New
  std::string status_path;                  // the status file
};

// The system clock and ticker, the prompt's line reader, the process's signal hub,
// platform::Exit, the system announce seams and the status-file path of
// config::FilePaths().
[[nodiscard]] TimerSeams SystemTimerSeams(ui::LineReader& input);

// Not copyable. Run, NewSession and the prompt run on one thread (the caller
// of Run); the interrupt watcher and the snapshot tasks run beside it and
// share the running session and session_key under one lock.
class Timer {
 public:
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  // Settles and joins any watcher or task still running.
  ~Timer();

  // The session store; closed while the prompt waits, opened again after it.
  std::shared_ptr<store::DB> db;
  // The settings. Change fields in place if needed; don't replace the
  // record: the announcer keeps a reference to it.
  std::shared_ptr<models::TimerConfig> opts;
  timeutil::Instant paused_time;  // when the timer was last saved (rebuilt timers only)
  timeutil::Instant start_time;   // when the timer was created; its key in the store
  // The start of the last stored work session. Guarded by the timer's lock
  // once Run has started.
  timeutil::Instant session_key;
  // Position of the current or last work session in the cycle, 1 to
  // long_break_interval; 0 before the first one.
  int64_t work_cycle = 0;
  // The daily goal and the session start command of this run; never stored.
  config::RunSettings run;

  // The announcer made by New (notification, sounds, session command); it
  // holds the ambient loop prepared from opts.
  [[nodiscard]] Announcer& announcer() { return *announcer_; }

  // A session of kind starting at start: its settings' duration and tags,
  // end at start plus duration, one stretch. A work session moves work_cycle
  // on (back to 1 after long_break_interval). Sets "session_key" in ctx to
  // the session's start and logs "created new session".
  [[nodiscard]] Session NewSession(log::Context& ctx, std::string_view kind,
                                   const timeutil::Instant& start);

  // Runs the cycle from session, a new or resumed work session, for ever.
  // Returns only by throwing: an error of Persist, the session command,
  // closing or reopening the store, or reading the prompt's input. An
  // interrupt or terminate signal during a countdown stores the session and
  // the timer and ends the process (status 0, or 1 when storing failed); at
  // the prompt it ends the process with status 0 at once. From a countdown's
  // start to the prompt the input's echo is stopped, and what was typed
  // meanwhile is dropped before the prompt shows: a key pressed during a
  // countdown neither shows on the clock's line nor answers the prompt. A
  // read error at the prompt ends the run; the end of input answers it.
  void Run(log::Context& ctx, Session session);

  // Stores a work session (normalised first) and then the timer record
  // pointing at it; breaks are skipped. Throws the store's errors: a failed
  // session write leaves the timer record and session_key untouched. Takes
  // the timer's lock; safe from any thread.
  void Persist(const log::Context& ctx, Session& session);

  // The stored form of this timer, saved at paused.
  [[nodiscard]] models::Timer ToDBModel(const timeutil::Instant& paused) const;

  // The log form: paused_time, start_time, session_key, work_cycle, config.
  [[nodiscard]] log::Value LogValue() const;

 private:
  friend std::unique_ptr<Timer> New(std::shared_ptr<store::DB> db,
                                    std::shared_ptr<models::TimerConfig> opts, TimerSeams seams);
  class Watcher;
  Timer(std::shared_ptr<store::DB> db, std::shared_ptr<models::TimerConfig> opts, TimerSeams seams);

  void start(const log::Context& ctx, Session& session, const Day& day,
             const std::optional<models::DayProgress>& before);
  void countdown(const Remainder& r) const;
  void printSession(const Session& session, const std::optional<models::DayProgress>& before) const;
  // The day's work in the store, the session running (when given) left out
  // but the earlier stretches of a resumed one counted. nullopt, and an
  // error record, when the store can't be read: the figures are for show.
  std::optional<models::DayProgress> dayProgress(const log::Context& ctx, const Day& day,
                                                 const Session* running);
  void wait(const log::Context& ctx, std::string_view next_kind, ui::ScopedEchoOff& quiet);
  void handleInterruption(const log::Context& ctx, Session& session, platform::Signal sig);
  void persistLocked(const log::Context& ctx, Session& session);
  void writeStatusFile(const Session& session) const;

  TimerSeams seams_;
  std::unique_ptr<Announcer> announcer_;
  // Held around every change of the running session and session_key, and
  // around every Persist.
  std::mutex mu_;
  // Set once an interrupt has stored the session: later snapshots skip.
  bool stopped_ = false;
};

// A new timer over db and opts, started now (by the seams' clock), work_cycle
// 0. Prepares the ambient sound and throws its error (the timer must not
// start then).
[[nodiscard]] std::unique_ptr<Timer> New(std::shared_ptr<store::DB> db,
                                         std::shared_ptr<models::TimerConfig> opts,
                                         TimerSeams seams);

// The log form of a stored timer: paused_time, start_time, session_key,
// work_cycle (no settings).
[[nodiscard]] log::Value StoredTimerLogValue(const models::Timer& t);

// The header line of a session, newline included: "[Work 2/4]" (green),
// "[Short break]" (blue) or "[Long break]" (magenta), ": " and the settings'
// message for its kind; " (until " and the end as hh:mm:ss (24-hour clock)
// or hh:mm:ss AM/PM in the highlight colour, ")"; then, when progress is not
// empty, " · " and it (the day's progress toward the goal: "3/8 today");
// then " >>> " and the tags joined by " | " when it has any.
[[nodiscard]] std::string SessionHeader(const Session& session, int64_t work_cycle,
                                        const models::TimerConfig& opts,
                                        std::string_view progress = {});

// The clock of a countdown: "\r", the clock face U+1F552, then minutes and
// seconds of r, each at least two digits and yellow, joined by ":".
[[nodiscard]] std::string CountdownText(const Remainder& r);

// The kind that follows a session of kind ended, with the cycle at
// work_cycle of long_break_interval.
[[nodiscard]] std::string_view NextKind(std::string_view ended, int64_t work_cycle,
                                        int64_t long_break_interval);

}  // namespace pomly::timer
