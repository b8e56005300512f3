// A test helper: runs the announcing steps of the timer with the real sound
// output, desktop notifier and program runner, so that tests can drive them
// against a private bus and SDL's disk driver.
// Usage: pomly_announce_probe SETTINGS_JSON STEP...
//   SETTINGS_JSON  the timer settings as their stored JSON form
//   STEP           "ambient:<kind>" (a session of kind starts),
//                  "notify:<ended kind>:<next kind>" (a session ended),
//                  "cmd" (the settings' session command)
// The ambient sound is prepared first. Error lines go to standard output;
// an error that would stop the timer is printed and ends the probe with 1.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "internal/errors/error.h"
#include "internal/log/context.h"
#include "internal/models/timer_config.h"
#include "internal/ui/print.h"
#include "timer/announce.h"

namespace {

[[noreturn]] void usage(const char* program) {
  std::fprintf(stderr, "usage: %s SETTINGS_JSON STEP...\n", program);
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  using pomly::timer::Announcer;
  if (argc < 2) usage(argv[0]);
  try {
    const pomly::models::TimerConfig opts = pomly::models::DecodeTimerConfig(argv[1]);
    Announcer announcer(opts, pomly::timer::SystemSeams());
    announcer.SetAmbientSound();
    for (int i = 2; i < argc; ++i) {
      const std::string_view step = argv[i];
      if (step.starts_with("ambient:")) {
        announcer.PlayAmbient(step.substr(8));
      } else if (step.starts_with("notify:")) {
        const std::string_view kinds = step.substr(7);
        const auto colon = kinds.find(':');
        if (colon == std::string_view::npos) usage(argv[0]);
        announcer.Notify(kinds.substr(0, colon), kinds.substr(colon + 1));
      } else if (step == "cmd") {
        announcer.RunSessionCmd(pomly::log::Context(), opts.session_cmd);
      } else {
        usage(argv[0]);
      }
    }
  } catch (const pomly::Error& err) {
    pomly::ui::PrintError(err.what());
    std::fflush(stdout);
    // Leave at once: a helper thread may still be waiting on the bus.
    std::_Exit(1);
  }
  std::fflush(stdout);
  // The notifier's helper thread may still hold the bus.
  std::_Exit(0);
}
