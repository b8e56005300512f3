// The version output: the version line and the address of this version's
// release page.
#include <fmt/format.h>

#include "app/actions.h"
#include "app/app.h"

namespace pomly::app {

std::string ReleasePage(std::string_view version) {
  return fmt::format("{}/releases/{}", POMLY_RELEASE_BASE, version);
}

void versionPrinter(cli::Context& ctx) {
  cli::PrintVersionLine(ctx);
  ctx.out() << ReleasePage(ctx.app().version) << "\n";
  ctx.out().flush();
  // The check for a newer release (on request through POMLY_UPDATE_NOTIFIER)
  // follows here once the release check exists.
}

}  // namespace pomly::app
