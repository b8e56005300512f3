// listAction: list the sessions of a period as a table or JSON.
#include "app/actions.h"
#include "app/sessions.h"
#include "internal/ui/output.h"

namespace pomly::app {

void listAction(Context& ctx) {
  const Selection selection = sessionHelper(ctx);
  if (ctx.Switch("json")) {
    // JSON text holds no colour sequences (control characters are escaped),
    // so it goes to the output as it is, even with colours off.
    printSessionsJSON(selection.sessions, ui::Out());
    return;
  }
  listSessions(selection.sessions);
}

}  // namespace pomly::app
