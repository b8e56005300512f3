// editTagsAction: replace the tags of the sessions of a period.
#include "app/actions.h"
#include "app/sessions.h"
#include "internal/ui/print.h"

namespace pomly::app {

void editTagsAction(Context& ctx) {
  Selection selection = sessionHelper(ctx);
  // Every positional argument is one tag exactly as typed; none clears the tags.
  const std::vector<std::string>& tags = ctx.Args();
  if (selection.sessions.empty()) {
    ui::PrintInfo(kNoSessionsMessage);
    return;
  }
  editTags(*selection.db, selection.sessions, tags, ctx.Input());
}

}  // namespace pomly::app
