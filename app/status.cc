// statusAction: print the status line of the running timer.
#include "timer/status.h"

#include "app/actions.h"
#include "config/paths.h"
#include "internal/timeutil/clock.h"

namespace pomly::app {

void statusAction(Context& /*ctx*/) {
  // No settings and no store client: the database lock alone tells whether a
  // timer is counting down.
  const config::Paths& paths = config::FilePaths();
  timer::ReportStatus(paths.db_path, paths.status_path, timeutil::RealClock());
}

}  // namespace pomly::app
