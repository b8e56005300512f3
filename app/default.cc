// defaultAction: start a new timer, or record a work session that lies in the past.
#include <memory>

#include "app/actions.h"
#include "config/paths.h"
#include "config/timer_settings.h"
#include "internal/dateparse/dateparse.h"
#include "internal/errors/error.h"
#include "internal/json/writer.h"
#include "internal/log/log.h"
#include "internal/models/session.h"
#include "internal/timeutil/clock.h"
#include "internal/ui/color.h"
#include "internal/ui/print.h"
#include "store/client.h"
#include "timer/timer.h"

namespace pomly::app {
namespace {

constexpr std::string_view kErrOverlap = "new sessions cannot overlap with existing ones";
// A session can't have begun after now: it would be stored ending before it
// starts, or count down longer than it lasts.
constexpr std::string_view kErrSinceInFuture = "--since must be a time in the past";

// The sessions as one JSON list, for the log record of a refused start.
log::Value sessionsLogValue(const std::vector<models::Session>& sessions) {
  json::Writer w(/*escape_html=*/false);
  w.BeginArray();
  for (const models::Session& s : sessions) models::Encode(w, s);
  w.EndArray();
  return log::Value::Json(w.Take());
}

}  // namespace

void defaultAction(Context& ctx) {
  const timeutil::Clock& clock = timeutil::RealClock();

  // The settings: the first run asks for them; flags override single fields.
  // The timer keeps its own copy, so that resuming later sees what it ran with.
  auto opts = std::make_shared<models::TimerConfig>(config::Timer(ctx.cli()));
  // The daily goal and the start command: a goal that doesn't read stops here.
  const config::RunSettings run = config::TimerRunSettings();

  std::shared_ptr<store::DB> db = store::NewClient(opts->path_to_db);
  ui::SetDarkTheme(opts->dark_theme);
  std::unique_ptr<timer::Timer> t = timer::New(db, opts, timer::SystemTimerSeams(ctx.Input()));
  t->run = run;
  log::Info("created new timer", {{"timer", t->LogValue()}});
  log::Context log = log::With(ctx.log, "timer_key", t->start_time);

  // The first work session starts now, or at the time --since names.
  const std::string since = ctx.Text("since");
  const timeutil::Instant now = clock.Now();
  const timeutil::Instant start = since.empty() ? now : dateparse::FromStr(since, clock);
  // Read after the text, so that a time it names as "now" is not later.
  if (start.After(clock.Now())) throw Error(std::string(kErrSinceInFuture), Code::kInvalid);
  timer::Session session = t->NewSession(log, models::kWork, start);

  if (!since.empty()) {
    // A session placed in the past must not cover a stored one.
    log::Info("--since flag provided, checking for session overlap", {}, log);
    const std::vector<models::Session> found = db->GetSessions(session.start_time, clock.Now(), {});
    if (!found.empty()) {
      log::Info("unable to start timer, found overlapping sessions",
                {{"sessions", sessionsLogValue(found)}}, log);
      throw Error(std::string(kErrOverlap), Code::kInvalid);
    }
  }

  if (clock.Now().After(session.end_time)) {
    // The whole session lies in the past: record it, no countdown.
    session.completed = true;
    log::Info("session completed in the past: syncing to db", {}, log);
    t->Persist(log, session);
    ui::PrintInfo("session added successfully");
    return;
  }

  t->Run(log, std::move(session));
}

}  // namespace pomly::app
