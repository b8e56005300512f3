// The entry point: fix the file locations, install the logger, run the
// command line, and end the process with the run's status. Every failure
// comes back here as an exception and is reported once (report.h).
#include <string>
#include <vector>

#include "app/app.h"
#include "cmd/pomly/report.h"
#include "config/paths.h"
#include "internal/log/log.h"
#include "internal/platform/process_exit.h"
#include "internal/platform/signals.h"
#include "internal/platform/terminal.h"
#include "timer/icon.h"

int main(int argc, char** argv) {
  // Before any thread starts (audio, notifications, the log cleanup), so that
  // every thread inherits the blocked interrupt and terminate signals and the
  // one signal thread routes them to whichever watcher is active.
  pomly::platform::InstallSignalRouting();
  pomly::platform::PrepareTerminal();
  const std::vector<std::string> args(argv, argv + argc);
  const int status = pomly::entry::Report([&] {
    // Notifications show the built-in icon from the data folder.
    pomly::timer::InstallIcon();
    pomly::config::InitializePaths();
    // The rotating log writer under the logger; nothing is opened until the
    // first record.
    pomly::log::InstallDefault(pomly::config::FilePaths().log_path);
    return pomly::app::Run(args);
  });
  pomly::platform::Exit(status);
}
