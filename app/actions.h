// The actions of the commands and the hooks around them; one file each.
#pragma once

#include "app/context.h"

namespace pomly::app {

void defaultAction(Context& ctx);      // default.cc: start a timer, or record one in the past
void deleteAction(Context& ctx);       // delete.cc
void deleteTimerAction(Context& ctx);  // delete_timer.cc
void editConfigAction(Context& ctx);   // edit_config.cc
void editTagsAction(Context& ctx);     // edit_tag.cc
void exportAction(Context& ctx);       // export.cc: sessions as JSON lines, CSV or iCalendar
void importAction(Context& ctx);       // import.cc: sessions from exports, databases, Timewarrior
void listAction(Context& ctx);         // list.cc
void resumeAction(Context& ctx);       // resume.cc
void statsAction(Context& ctx);        // stats.cc
void statusAction(Context& ctx);       // status.cc

// hooks.cc: restyles the error line and re-applies the environment's colour switch.
void beforeAction(Context& ctx);
// hooks.cc: records that the run is ending.
void afterAction(Context& ctx);

// version.cc: the version line, the release page address, and the release check on request.
void versionPrinter(cli::Context& ctx);

}  // namespace pomly::app
