// resumeAction: continue a paused timer with its stored settings.
#include "app/actions.h"
#include "config/paths.h"
#include "config/timer_settings.h"
#include "internal/errors/error.h"
#include "internal/ui/color.h"
#include "store/client.h"
#include "timer/paused.h"

namespace pomly::app {

void resumeAction(Context& ctx) {
  // Strict mode in the current settings (file and flags) refuses before the
  // store is touched, so it is reported even while another run holds it.
  if (config::Timer(ctx.cli()).strict) throw Error(std::string(timer::kErrStrict), Code::kInvalid);
  // The goal and the start command come from this run, never from the store.
  const config::RunSettings run = config::TimerRunSettings();

  std::shared_ptr<store::DB> db = store::NewClient(config::FilePaths().db_path);
  const timer::ResumeOptions opts{
      .select = ctx.Switch("select"),
      .reset = ctx.Switch("reset"),
      .flags = config::OverrideFlagsFrom(ctx.cli()),
  };
  log::Context log = ctx.log;
  timer::Recovered r =
      timer::PrepareResume(log, std::move(db), opts, timer::SystemTimerSeams(ctx.Input()));
  r.timer->run = run;
  ui::SetDarkTheme(r.timer->opts->dark_theme);
  r.timer->Run(log, std::move(r.session));
}

}  // namespace pomly::app
