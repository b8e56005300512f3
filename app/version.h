// The release check of the version output: whether a newer release of the
// program exists, asked of the release host only when the user sets
// POMLY_UPDATE_NOTIFIER. Where it asks and how long it waits are fixed by the
// build; tests give their own through ReleaseCheck.
#pragma once

#include <chrono>
#include <string>

#include "internal/cli/app.h"
#include "internal/ui/spinner.h"

namespace pomly::app {

struct ReleaseCheck {
  // The release base: the repository's address, to which "/releases/latest"
  // and "/releases/tag/<tag>" are appended. Redirects are followed only
  // within its scheme (https for the program as built for users).
  std::string base;
  // The whole exchange, redirects included, ends within this time.
  std::chrono::nanoseconds time_limit;
  // The look of the spinner's clock and pace (tests fix both).
  ui::Spinner::Options spinner;
};

// The check as this build makes it: the base set by the build and 10 seconds.
[[nodiscard]] ReleaseCheck BuiltInReleaseCheck();

// Asks for the latest release while a spinner turns and prints the outcome
// through the terminal printer: the success line when app's version is the
// latest, an "UPDATE AVAILABLE" notice naming the other release and its
// address, or an error line when the host can't be asked or its answer is not
// a release's page. Never throws; the outcome is the printed line.
void checkForUpdates(const cli::App& app, const ReleaseCheck& check);

}  // namespace pomly::app
