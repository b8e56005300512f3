// statusAction: print the status line of the running timer, or, for status
// bars, a template or JSON object in every state.
#include "timer/status.h"

#include "app/actions.h"
#include "config/paths.h"
#include "internal/timeutil/clock.h"
#include "timer/status_bar.h"

namespace pomly::app {

void statusAction(Context& ctx) {
  // No settings and no store client: the database lock alone tells whether a
  // timer is counting down.
  const config::Paths& paths = config::FilePaths();
  const bool for_bar = ctx.IsSet("format") || ctx.IsSet("idle-format") || ctx.Switch("json") ||
                       ctx.IsSet("daily-goal");
  if (!for_bar) {
    timer::ReportStatus(paths.db_path, paths.status_path, timeutil::RealClock());
    return;
  }
  // Templates are read first, so a mistake in one is reported in every state.
  timer::BarRequest request;
  if (ctx.IsSet("format"))
    request.format = timer::StatusTemplate::Parse(ctx.Text("format"), "--format");
  if (ctx.IsSet("idle-format")) {
    request.idle_format = timer::StatusTemplate::Parse(ctx.Text("idle-format"), "--idle-format");
  }
  request.json = ctx.Switch("json");
  request.goal_flag = ctx.Text("daily-goal");
  request.settings_path = paths.settings_path;
  timer::ReportBarStatus(paths.db_path, paths.status_path, timeutil::RealClock(), request);
}

}  // namespace pomly::app
