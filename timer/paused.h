// Paused timers: every timer leaves its record in the store, and these
// records are what the resume and delete-timer commands list, choose from,
// rebuild and delete. A rebuilt timer runs with the settings stored with it,
// changed only by the few resume flags that concern sounds, notifications
// and the session command.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/timer_settings.h"
#include "internal/log/context.h"
#include "internal/models/session.h"
#include "internal/models/timer.h"
#include "internal/models/timer_config.h"
#include "internal/timeutil/clock.h"
#include "internal/ui/input.h"
#include "internal/ui/table.h"
#include "store/db.h"
#include "timer/session.h"
#include "timer/timer.h"

namespace pomly::timer {

// The prompts, written after ESC "[s" (save the cursor position) with no
// line break, so the answer is typed on the same line.
inline constexpr std::string_view kSelectPrompt = "Type a number and press ENTER: ";
inline constexpr std::string_view kDeletePrompt = "Select the timers to delete and press ENTER: ";

// An empty answer at the deletion prompt.
inline constexpr std::string_view kErrDeleteInput =
    "invalid input: only comma-separated numbers are accepted";
// A timer that must not be resumed: the current or its own settings are strict.
inline constexpr std::string_view kErrStrict = "session resumption failed: strict mode is enabled";
// Standard input gave no line where an answer was expected.
inline constexpr std::string_view kErrInputEnded = "unable to read the answer: end of input";

// A paused timer as the commands list it: the stored record and the stored
// session it points at (by its session_key).
struct PausedTimer {
  models::Timer timer;
  // nullopt when the store has no session under the timer's session_key.
  // The store deletes a timer with its session, so only a damaged or
  // hand-edited file gets here; such a timer is listed (so it can be
  // deleted) but never resumed.
  std::optional<models::Session> session;

  // Empty when the timer can be resumed; otherwise why not, as a short
  // phrase ("session missing", "settings missing") for the table and errors.
  [[nodiscard]] std::string_view Unresumable() const;
};

// Every paused timer with its session, the most recently paused first; the
// sort is stable, so equal paused times keep the store's order (newest key
// first). Throws the store's errors, store::kErrNoPausedTimers among them.
[[nodiscard]] std::vector<PausedTimer> getTimerSessions(store::DB& db);

// The table of paused timers: a header row (#, DATE PAUSED, DATE STARTED,
// CYCLE, TAGS) and one row per timer in the given order. CYCLE is
// "<work cycle>/<long break interval> -> " followed by "completed", the
// minutes and seconds the session has left if it were resumed now ("12:34"),
// or the reason it can't be resumed.
[[nodiscard]] ui::Table pausedTimersTable(std::span<const PausedTimer> timers,
                                          const timeutil::Clock& clock);

// Draws pausedTimersTable to the terminal output.
void printPausedTimers(std::span<const PausedTimer> timers, const timeutil::Clock& clock);

// Asks for the number of a listed timer and gives its position in timers
// (from 0). An empty answer calls exit(0), which must not return (in
// production it ends the process). Throws kErrInputEnded when no line could
// be read, a parse error for an answer that isn't a decimal integer, and
// "<n> is not associated with a session" for a number outside 1..size.
[[nodiscard]] size_t selectPausedTimer(std::span<const PausedTimer> timers, ui::LineReader& in,
                                       const std::function<void(int)>& exit);

// Asks which timers to delete and deletes them, by position in timers:
// "2,3" deletes #2 and #3; parts that are not plain decimal integers (" 3"
// too) and numbers above the count are skipped; 0 deletes every paused
// timer at once and ends there. Sessions are never touched. Throws
// kErrInputEnded, kErrDeleteInput for an empty answer, and the store's
// first error.
void selectAndDeleteTimers(store::DB& db, std::span<const PausedTimer> timers, ui::LineReader& in);

// The delete-timer command without --all: lists the paused timers and asks
// which to delete. Throws the errors of getTimerSessions and
// selectAndDeleteTimers.
void Delete(store::DB& db, ui::LineReader& in, const timeutil::Clock& clock);

// Applies the resume flags that may change a stored timer's settings: the
// notification switch, the ambient, break and work sounds ("off" empties
// them) and the session command. Every other flag and setting stays.
void overrideOptsOnResume(models::TimerConfig& opts, const config::OverrideFlags& flags);

// What the resume command was asked.
struct ResumeOptions {
  bool select = false;  // list the timers and ask which, instead of the newest
  bool reset = false;   // start the cycle again at work session 1
  config::OverrideFlags flags{};
};

// A rebuilt timer and the session to continue.
struct Recovered {
  std::unique_ptr<Timer> timer;
  Session session;
};

// Rebuilds a paused timer: the newest one that can be resumed (a warning
// line names each newer one skipped), or with opts.select the one the user
// picks from the table. The timer is made by New with its stored settings
// (after overrideOptsOnResume, so only the sound that will play is
// prepared) and takes over the stored start time, paused time, session key
// and work cycle, so its next save rewrites the same record. The session
// is rebuilt and given its end as for a resume: an interrupted one a new
// stretch from now for what it had left, a completed one its planned end.
// Prompts read seams.input and an empty answer calls seams.exit(0). Throws
// the store's errors, those of selectPausedTimer and New, and an error when
// the chosen timer (or, without select, every timer) can't be resumed.
[[nodiscard]] Recovered Recover(std::shared_ptr<store::DB> db, const ResumeOptions& opts,
                                TimerSeams seams);

// Everything the resume command does between opening the store and Run:
// Recover, log it, set "timer_key" in ctx, refuse a timer whose own
// settings are strict (kErrStrict), start a new cycle with opts.reset,
// replace a completed session by the next work session (breaks are never
// resumed) and set "session_key" in ctx to the session that will run.
[[nodiscard]] Recovered PrepareResume(log::Context& ctx, std::shared_ptr<store::DB> db,
                                      const ResumeOptions& opts, TimerSeams seams);

}  // namespace pomly::timer
