// editConfigAction: open the settings file in the user's editor.
#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "app/actions.h"
#include "config/timer_settings.h"
#include "internal/platform/process/process.h"
#include "internal/platform/process_exit.h"
#include "internal/platform/signals.h"

namespace pomly::app {
namespace {

// The editor used when neither VISUAL nor EDITOR names one.
constexpr std::string_view kFallbackEditor = "vi";

// While the editor runs it owns the terminal: Ctrl-C is the editor's to
// handle, so it must not end this process under it. A terminate signal still
// ends the run.
class EditorSignals {
 public:
  EditorSignals() : queue_(platform::Signals().Subscribe()) {
    thread_ = std::jthread([q = queue_] {
      for (;;) {
        const platform::Signal s = q->Wait();
        if (s == platform::Signal::kSettled) return;
        if (s == platform::Signal::kTerminate) platform::Exit(143);
      }
    });
  }
  ~EditorSignals() {
    queue_->Send(platform::Signal::kSettled);
    thread_.join();
    platform::Signals().Unsubscribe(queue_);
  }
  EditorSignals(const EditorSignals&) = delete;
  EditorSignals& operator=(const EditorSignals&) = delete;

 private:
  std::shared_ptr<platform::SignalQueue> queue_;
  std::jthread thread_;
};

std::string chooseEditor(const Context& ctx) {
  for (const char* name : {"VISUAL", "EDITOR"}) {
    const std::optional<std::string> value = ctx.Getenv(name);
    if (value && !value->empty()) return *value;
  }
  return std::string(kFallbackEditor);
}

}  // namespace

void editConfigAction(Context& ctx) {
  // The whole setting is the program's name: "code -w" is not split.
  const std::string editor = chooseEditor(ctx);
  // Creates the settings file through the first-run questions when missing.
  const std::string path = config::Timer(ctx.cli()).path_to_config;
  EditorSignals signals;
  // The path is one argument of its own, never part of a shell command.
  process::Run(editor, {path}, process::Stdio::kInherit);
}

}  // namespace pomly::app
