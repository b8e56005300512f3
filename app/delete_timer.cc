// deleteTimerAction: delete paused timers by number, or all of them.
#include "app/actions.h"
#include "config/paths.h"
#include "internal/timeutil/clock.h"
#include "store/client.h"
#include "timer/paused.h"

namespace pomly::app {

void deleteTimerAction(Context& ctx) {
  const std::unique_ptr<store::DB> db = store::NewClient(config::FilePaths().db_path);
  if (ctx.Switch("all")) {
    db->DeleteAllTimers();
    return;
  }
  timer::Delete(*db, ctx.Input(), timeutil::RealClock());
}

}  // namespace pomly::app
