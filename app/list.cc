// listAction: list the sessions of a period as a table or JSON.
#include "app/actions.h"
#include "app/sessions.h"
#include "internal/ui/output.h"

namespace pomly::app {

void listAction(Context& ctx) {
  if (ctx.Switch("json")) {
    // Streamed from the store: years of history are never held whole. JSON
    // text holds no colour sequences (control characters are escaped), so it
    // goes to the output as it is, even with colours off.
    const SessionSource source = openSessionSource(ctx);
    printSessionsJSON(*source.db, source.filter, ui::Out());
    return;
  }
  const Selection selection = sessionHelper(ctx);
  listSessions(selection.sessions);
}

}  // namespace pomly::app
