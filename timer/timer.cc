#include "timer/timer.h"

#include <fmt/format.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "config/paths.h"
#include "internal/errors/error.h"
#include "internal/json/writer.h"
#include "internal/log/log.h"
#include "internal/platform/process_exit.h"
#include "internal/timeutil/format.h"
#include "internal/ui/color.h"
#include "internal/ui/output.h"
#include "internal/ui/print.h"
#include "timer/session_env.h"
#include "timer/status.h"

namespace pomly::timer {
namespace {

using namespace std::chrono_literals;
using platform::Signal;

// Cursor sequences: save the position, and go back to it erasing the line.
constexpr std::string_view kSaveCursor = "\x1b[s";
constexpr std::string_view kRestoreAndErase = "\x1b[u\x1b[K";

// A snapshot of a running work session is stored every this many ticks.
constexpr int64_t kSnapshotTicks = 60;

class SteadyTicker final : public Ticker {
 public:
  explicit SteadyTicker(timeutil::Duration period)
      : period_(period), next_(std::chrono::steady_clock::now() + period) {}

  void Wait() override {
    std::this_thread::sleep_until(next_);
    const auto now = std::chrono::steady_clock::now();
    next_ += period_;
    // Beats missed while the caller was busy are dropped; the grid stays.
    while (next_ <= now) next_ += period_;
  }

 private:
  timeutil::Duration period_;
  std::chrono::steady_clock::time_point next_;
};

std::string configJson(const models::TimerConfig& c) {
  json::Writer w(/*escape_html=*/false);
  models::Encode(w, c);
  return w.Take();
}

// Failures of the store on the way out of an interrupted run are of no more
// use: the session is stored and the process is ending.
void closeIgnoringErrors(store::DB& db, const log::Context& ctx) {
  try {
    db.Close();
  } catch (const std::exception& e) {
    log::Error("unable to release database handle", {{"error", e}}, ctx);
  }
}

}  // namespace

std::unique_ptr<Ticker> NewTicker(timeutil::Duration period) {
  return std::make_unique<SteadyTicker>(period);
}

TimerSeams SystemTimerSeams(ui::LineReader& input) {
  TimerSeams seams;
  seams.clock = &timeutil::RealClock();
  seams.new_ticker = NewTicker;
  seams.input = &input;
  seams.signals = &platform::Signals();
  seams.exit = [](int status) { platform::Exit(status); };
  seams.announce = SystemSeams;
  seams.status_path = config::FilePaths().status_path;
  return seams;
}

// One watcher of the signals; see platform::SignalWatcher for how watchers
// hand over without losing a signal.
class Timer::Watcher : public platform::SignalWatcher {
 public:
  using SignalWatcher::SignalWatcher;
};

Timer::Timer(std::shared_ptr<store::DB> db_in, std::shared_ptr<models::TimerConfig> opts_in,
             TimerSeams seams)
    : db(std::move(db_in)), opts(std::move(opts_in)), seams_(std::move(seams)) {
  announcer_ = std::make_unique<Announcer>(*opts, seams_.announce());
}

Timer::~Timer() = default;

std::unique_ptr<Timer> New(std::shared_ptr<store::DB> db, std::shared_ptr<models::TimerConfig> opts,
                           TimerSeams seams) {
  std::unique_ptr<Timer> t(new Timer(std::move(db), std::move(opts), std::move(seams)));
  t->start_time = t->seams_.clock->Now();
  t->announcer_->SetAmbientSound();
  return t;
}

std::string_view NextKind(std::string_view ended, int64_t work_cycle, int64_t long_break_interval) {
  if (ended != models::kWork) return models::kWork;
  return work_cycle == long_break_interval ? models::kLongBreak : models::kShortBreak;
}

Session Timer::NewSession(log::Context& ctx, std::string_view kind,
                          const timeutil::Instant& start) {
  Session s;
  s.name = std::string(kind);
  s.duration = opts->DurationOf(kind);
  s.tags = opts->tags;
  s.start_time = start;
  s.timeline.push_back({start, timeutil::Instant()});
  s.SetEndTime(*seams_.clock);
  if (kind == models::kWork) {
    work_cycle = work_cycle == opts->long_break_interval ? 1 : work_cycle + 1;
  }
  ctx = log::With(ctx, "session_key", s.start_time);
  log::Info("created new session", {{"session", s.LogValue()}, {"work_cycle", work_cycle}}, ctx);
  return s;
}

void Timer::Run(log::Context& ctx, Session session) {
  std::string kind(models::kWork);  // the first session handed in is always work
  // Between two countdowns (announcing, the session command, the next
  // session's creation) a signal ends the run at once: the session is stored.
  std::unique_ptr<Watcher> between;
  for (;;) {
    // A store that a write would harm (a damaged file) is found out now,
    // before the countdown, not when the session ends and its time is lost.
    if (kind == models::kWork) db->CheckWritable();

    // Guard the countdown: a signal stores the session as it stands.
    Watcher interrupt(*seams_.signals, [&](Signal s) { handleInterruption(ctx, session, s); });
    between.reset();

    // Keys typed from now until the prompt are neither shown on the clock's
    // line nor taken as its answer; any way out gives the echo back.
    ui::ScopedEchoOff quiet(*seams_.input);

    // Ambient loop for work sessions (and breaks if wanted); silence otherwise.
    announcer_->PlayAmbient(kind);

    // The day's work so far, for the header, the status file and the start command.
    const Day day = DayOf(seams_.clock->Now());
    const std::optional<models::DayProgress> before = dayProgress(ctx, day, &session);

    // The session start command (do-not-disturb on, ...); its error stops the run.
    if (!run.session_start_cmd.empty()) {
      const std::string follows(NextKind(kind, work_cycle, opts->long_break_interval));
      std::optional<timeutil::Duration> worked;
      if (before) worked = before->worked;
      announcer_->RunSessionCmd(ctx, run.session_start_cmd,
                                SessionEnv(session, SessionMoment::kStarting, follows, worked),
                                "session_start_cmd");
    }

    // Count the session down until it completes.
    start(ctx, session, day, before);

    // Store the finished session and the timer. The countdown's watcher
    // stays on guard until it is written: a signal meanwhile waits for the
    // lock and then stores the same completed session before ending the run,
    // where the watcher between sessions would end it before the write.
    Persist(ctx, session);
    // Said only now that the file at the database's path holds the session
    // (Persist follows a file replaced meanwhile); where storing failed, the
    // run ends with that error instead.
    ui::Write("Session completed!\n\n");

    // The session is stored: the watcher hands over to the one between sessions.
    between = std::make_unique<Watcher>(*seams_.signals, [this](Signal) { seams_.exit(0); });
    interrupt.Settle();

    // Pick what comes next.
    const std::string next(NextKind(kind, work_cycle, opts->long_break_interval));
    log::Info("retrieved next session", {{"session_name", next}}, ctx);

    // Tell the user, ring the bell, run the session command with what happened.
    announcer_->Notify(kind, next);
    if (!opts->session_cmd.empty()) {
      std::optional<timeutil::Duration> worked;
      if (auto after = dayProgress(ctx, DayOf(seams_.clock->Now()), nullptr)) {
        worked = after->worked;
      }
      announcer_->RunSessionCmd(ctx, opts->session_cmd,
                                SessionEnv(session, SessionMoment::kEnded, next, worked));
    }

    // Wait for ENTER unless the next kind starts on its own.
    wait(ctx, next, quiet);

    // The next session starts now.
    session = NewSession(ctx, next, seams_.clock->Now());
    kind = next;
  }
}

void Timer::start(const log::Context& ctx, Session& session, const Day& day,
                  const std::optional<models::DayProgress>& before) {
  // The watcher may already be ending the session: read it under the lock.
  Session shown;
  {
    std::lock_guard lock(mu_);
    shown = session;
  }
  printSession(shown, before);

  // Tasks started beside the countdown; joined when it ends (or unwinds).
  std::vector<std::jthread> tasks;

  // The status file, for `status` in another process; its failure is ignored.
  Status status{shown.end_time, shown.name, shown.tags, work_cycle, opts->long_break_interval};
  StatusDetail& detail = status.detail.emplace();
  detail.duration = shown.duration;
  detail.stretch_start =
      shown.timeline.empty() ? shown.start_time : shown.timeline.back().start_time;
  if (before) {
    detail.day = timeutil::Format(day.start, "%Y-%m-%d");
    detail.day_work = before->worked;
    detail.day_sessions = before->sessions;
  }
  detail.daily_goal = run.daily_goal;
  detail.twenty_four_hour_clock = opts->twenty_four_hour_clock;
  tasks.emplace_back([this, status = std::move(status)] {
    std::lock_guard lock(mu_);
    if (stopped_) return;  // interrupted already: the file must stay deleted
    try {
      WriteStatusFile(seams_.status_path, status);
    } catch (const std::exception& e) {
      log::Error("unable to write status file", {{"error", e}});
    }
  });

  ui::Write(kSaveCursor);
  Remainder r;
  {
    std::lock_guard lock(mu_);
    r = session.Remaining(*seams_.clock);
  }
  log::Info("starting session", {{"remainder", r.LogValue()}}, ctx);
  countdown(r);

  const std::unique_ptr<Ticker> ticker = seams_.new_ticker(1s);
  for (int64_t tick = 0;; ++tick) {
    ticker->Wait();
    ui::Write(kRestoreAndErase);
    const bool snapshot_due = tick % kSnapshotTicks == 0;
    Session snapshot;
    {
      std::lock_guard lock(mu_);
      r = session.Remaining(*seams_.clock);
      if (snapshot_due) {
        // A copy with its own stretches, ended now; the running session
        // itself is left as it is.
        snapshot = session;
        snapshot.UpdateEndTime(*seams_.clock);
      }
    }
    if (snapshot_due) {
      tasks.emplace_back([this, ctx, snapshot = std::move(snapshot)]() mutable {
        std::lock_guard lock(mu_);
        if (stopped_) return;  // the interrupted session is stored; keep it
        try {
          persistLocked(ctx, snapshot);
        } catch (const std::exception& e) {
          // The next snapshot or the session's end stores it again.
          log::Error("unable to store session snapshot", {{"error", e}}, ctx);
        }
      });
    }
    if (r.t > 0) {
      countdown(r);
      continue;
    }
    log::Info("session completed", {}, ctx);
    std::lock_guard lock(mu_);
    session.UpdateEndTime(*seams_.clock);
    session.completed = true;
    return;
  }
}

std::string CountdownText(const Remainder& r) {
  return fmt::format("\r\U0001F552{}:{}", ui::Colorize(ui::kYellow, fmt::format("{:02d}", r.m)),
                     ui::Colorize(ui::kYellow, fmt::format("{:02d}", r.s)));
}

std::string SessionHeader(const Session& session, int64_t work_cycle,
                          const models::TimerConfig& opts, std::string_view progress) {
  std::string label = SessionLabel(session.name, work_cycle, opts.long_break_interval);
  if (session.name == models::kWork) {
    label = ui::Green(label);
  } else if (session.name == models::kShortBreak) {
    label = ui::Blue(label);
  } else if (session.name == models::kLongBreak) {
    label = ui::Magenta(label);
  }
  std::string tags;
  if (session.tags && !session.tags->empty()) {
    tags = fmt::format(" >>> {}", fmt::join(*session.tags, " | "));
  }
  return fmt::format(
      "{}: {} (until {}){}{}\n", label, opts.MessageOf(session.name),
      ui::Highlight(opts.twenty_four_hour_clock ? timeutil::FormatClock24(session.end_time)
                                                : timeutil::FormatClock12(session.end_time)),
      progress.empty() ? std::string() : fmt::format(" \u00b7 {}", progress), tags);
}

void Timer::countdown(const Remainder& r) const { ui::Write(CountdownText(r)); }

void Timer::printSession(const Session& session,
                         const std::optional<models::DayProgress>& before) const {
  std::string progress;
  if (run.daily_goal && before)
    progress = models::ProgressText(*run.daily_goal, *before) + " today";
  ui::Write(SessionHeader(session, work_cycle, *opts, progress));
}

std::optional<models::DayProgress> Timer::dayProgress(const log::Context& ctx, const Day& day,
                                                      const Session* running) {
  try {
    models::DayProgress p = StoredProgress(*db, day, running ? &running->start_time : nullptr);
    if (running && running->name == models::kWork) {
      // A resumed session's earlier stretches; its running one is counted by
      // whoever shows the figures.
      for (size_t i = 0; i + 1 < running->timeline.size(); ++i) {
        const Timeline& t = running->timeline[i];
        p.worked += models::OverlapWithDay(t.start_time, t.end_time, day.start, day.end);
      }
    }
    return p;
  } catch (const std::exception& e) {
    log::Error("unable to read the day's work", {{"error", e}}, ctx);
    return std::nullopt;
  }
}

void Timer::wait(const log::Context& ctx, std::string_view next_kind, ui::ScopedEchoOff& quiet) {
  const bool is_break = next_kind != models::kWork;
  if ((is_break && opts->auto_start_break) || (!is_break && opts->auto_start_work)) return;

  // A signal at the prompt ends the run at once; nothing more is stored.
  Watcher prompt(*seams_.signals, [this](Signal) { seams_.exit(0); });

  // Let other runs (list, stats, status) use the store while we wait.
  log::Info("releasing database handle", {}, ctx);
  db->Close();

  // The answer is typed from here on, seen as typed: an Enter pressed during
  // the countdown is dropped, not taken for it.
  quiet.Restore();
  seams_.input->DiscardTyped();

  log::Info("waiting for user input to begin next session", {}, ctx);
  ui::Write(fmt::format("{}Press ENTER to start the next session", kSaveCursor));
  const std::optional<std::string> line = seams_.input->ReadLine();
  prompt.Settle();

  if (!line) {
    // A failing input (a folder) can't say ENTER: counting it as such would
    // run the cycle unattended. The prompt's line is ended, so the error
    // line that follows has one of its own.
    if (const std::optional<std::string> why = seams_.input->ReadError()) {
      ui::Write("\n");
      throw Errorf(Code::kIo, "unable to read standard input: {}", *why);
    }
    // End of input counts as ENTER; the prompt line stays as it is.
    if (seams_.input->Ended()) {
      db->Open();
      return;
    }
    throw Error("unable to read standard input", Code::kIo);
  }
  ui::Write(kRestoreAndErase);
  log::Info("received input to continue next session, acquiring database handle", {}, ctx);
  db->Open();
}

void Timer::handleInterruption(const log::Context& ctx, Session& session, Signal /*sig*/) {
  // Held until the process ends, so no snapshot can overwrite what is stored here.
  std::unique_lock lock(mu_);
  log::Info("session interrupted, persisting timer state to db", {}, ctx);
  session.UpdateEndTime(*seams_.clock);
  stopped_ = true;
  std::error_code ignored;
  std::filesystem::remove(seams_.status_path, ignored);
  try {
    persistLocked(ctx, session);
  } catch (const std::exception& e) {
    log::Error("unable to persist interrupted timer", {{"error", e}}, ctx);
    ui::PrintError(fmt::format("unable to save interrupted timer: {}", e.what()));
    seams_.exit(1);
    return;
  }
  log::Info("releasing database handle", {}, ctx);
  closeIgnoringErrors(*db, ctx);
  seams_.exit(0);
}

void Timer::Persist(const log::Context& ctx, Session& session) {
  std::lock_guard lock(mu_);
  persistLocked(ctx, session);
}

void Timer::persistLocked(const log::Context& ctx, Session& session) {
  // Breaks are never stored, and don't touch the timer record either.
  if (session.name != models::kWork) return;
  session.Normalise(ctx);
  const store::SessionUpdate update{session.start_time, session.ToDBModel()};
  log::Info(
      session.completed ? "syncing completed session to db" : "syncing in-progress session to db",
      {{"session", session.LogValue()}}, ctx);
  db->UpdateSessions(std::span(&update, 1));
  session_key = session.start_time;
  const models::Timer record = ToDBModel(seams_.clock->Now());
  log::Info("syncing timer to db", {{"timer", StoredTimerLogValue(record)}}, ctx);
  db->UpdateTimer(record);
}

models::Timer Timer::ToDBModel(const timeutil::Instant& paused) const {
  models::Timer t;
  t.opts = *opts;
  t.paused_time = paused;
  t.start_time = start_time;
  t.session_key = session_key;
  t.work_cycle = work_cycle;
  return t;
}

log::Value Timer::LogValue() const {
  return log::Value::Group({{"paused_time", paused_time},
                            {"start_time", start_time},
                            {"session_key", session_key},
                            {"work_cycle", work_cycle},
                            {"config", log::Value::Json(configJson(*opts))}});
}

log::Value StoredTimerLogValue(const models::Timer& t) {
  return log::Value::Group({{"paused_time", t.paused_time},
                            {"start_time", t.start_time},
                            {"session_key", t.session_key},
                            {"work_cycle", t.work_cycle}});
}

}  // namespace pomly::timer
