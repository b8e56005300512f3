// The hooks around every command: before it, the error line takes the style of
// a started run; after it, the log records that the run is ending.
#include "app/actions.h"
#include "internal/log/log.h"
#include "internal/ui/print.h"

namespace pomly::app {

void beforeAction(Context& ctx) {
  ui::SetStyle(ui::Level::kError, ui::RestyledErrorStyle());
  // Restyling gave the error line a label again; colours off must empty it.
  cli::ApplyColorSwitch(ctx.cli());
}

void afterAction(Context& ctx) { log::Info("exiting pomly", {}, &ctx.log); }

}  // namespace pomly::app
