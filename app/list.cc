// listAction: list the sessions of a period as a table or JSON.
#include "app/actions.h"
#include "app/sessions.h"
#include "internal/ui/output.h"

namespace pomly::app {

void listAction(Context& ctx) {
  const Selection selection = sessionHelper(ctx);
  if (ctx.Switch("json")) {
    std::string text = sessionsJSON(selection.sessions);
    text += '\n';
    ui::Write(text);
    return;
  }
  listSessions(selection.sessions);
}

}  // namespace pomly::app
