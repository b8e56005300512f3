// The entry point: fix the file locations, install the logger, run the
// command line, and turn a failed run into one log record, one error line and
// exit status 1.
#include <exception>
#include <string>
#include <vector>

#include "app/app.h"
#include "config/paths.h"
#include "internal/errors/error.h"
#include "internal/log/log.h"
#include "internal/platform/process_exit.h"
#include "internal/platform/signals.h"
#include "internal/ui/print.h"
#include "timer/icon.h"

namespace {

// Creates the rotating log writer and the structured logger over it and makes
// it the process-wide default. Nothing is opened until the first record.
void initLogger() { pomly::log::InstallDefault(pomly::config::FilePaths().log_path); }

// Reports a failed run once: the record is written before the line is printed.
[[noreturn]] void fail(const std::string& text) {
  pomly::log::Error("an error occurred", {{"error", text}});
  pomly::ui::PrintError(text);
  pomly::platform::Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread starts (audio, notifications, the log cleanup), so that
  // every thread inherits the blocked interrupt and terminate signals and the
  // one signal thread routes them to whichever watcher is active.
  pomly::platform::InstallSignalRouting();
  // Notifications show the built-in icon from the data folder.
  pomly::timer::InstallIcon();
  pomly::config::InitializePaths();
  initLogger();
  std::vector<std::string> args(argv, argv + argc);
  int status = 0;
  try {
    status = pomly::app::Run(args);
  } catch (const pomly::Error& err) {
    fail(err.what());
  } catch (const std::exception& err) {
    fail(err.what());
  }
  pomly::platform::Exit(status);
}
