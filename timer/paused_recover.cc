// Rebuilding a paused timer from the store so that its cycle goes on where
// it stopped, with the settings stored with it.
#include <fmt/format.h>

#include "internal/errors/error.h"
#include "internal/log/log.h"
#include "internal/timeutil/format.h"
#include "internal/ui/print.h"
#include "timer/paused.h"

namespace pomly::timer {
namespace {

// The timer to resume: the chosen one, or the newest that can be resumed.
const PausedTimer& choose(std::span<const PausedTimer> timers, const ResumeOptions& opts,
                          const TimerSeams& seams) {
  if (opts.select) {
    printPausedTimers(timers, *seams.clock);
    const size_t i = selectPausedTimer(timers, *seams.input, seams.exit);
    if (std::string_view reason = timers[i].Unresumable(); !reason.empty()) {
      throw Errorf(Code::kInvalid, "paused timer {} can't be resumed: {}", i + 1, reason);
    }
    return timers[i];
  }
  for (const PausedTimer& p : timers) {
    const std::string_view reason = p.Unresumable();
    if (reason.empty()) return p;
    // Say why a newer timer was passed over, and how to be rid of it.
    ui::PrintWarning(fmt::format("skipped the paused timer of {} ({}); delete-timer can remove it",
                                 timeutil::FormatDateTime12(p.timer.paused_time, true), reason));
  }
  throw Error("none of the paused timers can be resumed", Code::kNotFound);
}

}  // namespace

Recovered Recover(std::shared_ptr<store::DB> db, const ResumeOptions& opts, TimerSeams seams) {
  const timeutil::Clock& clock = *seams.clock;
  const std::vector<PausedTimer> timers = getTimerSessions(*db);
  const PausedTimer& chosen = choose(timers, opts, seams);

  // The stored settings, not the current ones. The flags go in before the
  // timer is made, so that only the ambient sound that will play is
  // prepared (and a stored sound that no longer loads can be replaced).
  auto settings = std::make_shared<models::TimerConfig>(*chosen.timer.opts);
  overrideOptsOnResume(*settings, opts.flags);
  Recovered out{New(std::move(db), std::move(settings), std::move(seams)), {}};

  // The stored start time makes the next save rewrite the same record.
  Timer& t = *out.timer;
  t.paused_time = chosen.timer.paused_time;
  t.start_time = chosen.timer.start_time;
  t.session_key = chosen.timer.session_key;
  t.work_cycle = chosen.timer.work_cycle;

  out.session = FromDBModel(*chosen.session);
  out.session.SetEndTime(clock);
  return out;
}

Recovered PrepareResume(log::Context& ctx, std::shared_ptr<store::DB> db, const ResumeOptions& opts,
                        TimerSeams seams) {
  const timeutil::Clock& clock = *seams.clock;
  Recovered r = Recover(std::move(db), opts, std::move(seams));
  Timer& t = *r.timer;
  log::Info("paused timer and session recovered successfully",
            {{"timer", t.LogValue()}, {"session", r.session.LogValue()}}, ctx);
  ctx = log::With(ctx, "timer_key", t.start_time);

  if (t.opts->strict) throw Error(std::string(kErrStrict), Code::kInvalid);

  if (opts.reset) {
    r.session = t.NewSession(ctx, models::kWork, clock.Now());
    t.work_cycle = 1;
    log::Info("--reset flag provided: starting new pomodoro cycle",
              {{"session", r.session.LogValue()}, {"timer", t.LogValue()}}, ctx);
  }
  // A timer stopped in a break, at the prompt or right after a work session
  // goes on with the next work session; breaks are never resumed.
  if (r.session.completed) r.session = t.NewSession(ctx, models::kWork, clock.Now());
  ctx = log::With(ctx, "session_key", r.session.start_time);
  return r;
}

}  // namespace pomly::timer
