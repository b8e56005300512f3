// deleteAction: permanently delete the sessions of a period.
#include "app/actions.h"
#include "app/sessions.h"

namespace pomly::app {

void deleteAction(Context& ctx) {
  const Selection selection = sessionHelper(ctx);
  // Nothing selected: nothing to confirm, and nothing is printed.
  if (selection.sessions.empty()) return;
  delSessions(*selection.db, selection.sessions, ctx.Input());
}

}  // namespace pomly::app
