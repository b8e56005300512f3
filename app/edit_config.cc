// editConfigAction: open the settings file in the user's editor.
#include <fmt/format.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/actions.h"
#include "config/timer_settings.h"
#include "internal/errors/error.h"
#include "internal/platform/process/process.h"
#include "internal/platform/process_exit.h"
#include "internal/platform/signals.h"
#include "internal/shellwords/shellwords.h"

namespace pomly::app {
namespace {

#ifdef _WIN32
// Every Windows system has Notepad at this fixed place.
constexpr std::array<std::string_view, 1> kFallbackEditors = {R"(C:\Windows\system32\notepad.exe)"};
constexpr std::string_view kNoFallbackEditor =
    "unable to find an editor: set VISUAL or EDITOR (Notepad is not installed)";
#else
// Tried in this order when neither VISUAL nor EDITOR names an editor: the
// traditional one, then Debian's alternatives for the system's choice, for
// machines that come without vi.
constexpr std::array<std::string_view, 3> kFallbackEditors = {"vi", "editor", "sensible-editor"};
constexpr std::string_view kNoFallbackEditor =
    "unable to find an editor: set VISUAL or EDITOR (vi, editor and sensible-editor are not "
    "installed)";
#endif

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

// The words of the first of VISUAL and EDITOR that holds any, split as the
// session command is ("code --wait", "emacs -nw", quotes for a path with
// blanks); no shell runs them. Empty when neither names an editor. Throws
// pomly::Error for an open quote or escape.
std::vector<std::string> configuredEditor(const Context& ctx) {
  for (const char* name : {"VISUAL", "EDITOR"}) {
    const std::optional<std::string> value = ctx.Getenv(name);
    if (!value || value->empty()) continue;
    std::vector<std::string> words;
    try {
      words = shellwords::Split(*value);
    } catch (const Error& err) {
      throw err.Wrap(fmt::format("unable to parse {}", name));
    }
    if (!words.empty()) return words;
  }
  return {};
}

// Runs words (program first) with path appended as one more argument.
void runEditor(std::vector<std::string> words, const std::string& path) {
  const std::string program = words.front();
  words.erase(words.begin());
  // The path is an argument of its own, never part of a shell command.
  words.push_back(path);
  process::Run(program, words, process::Stdio::kInherit);
}

}  // namespace

void editConfigAction(Context& ctx) {
  const std::vector<std::string> editor = configuredEditor(ctx);
  // Creates the settings file through the first-run questions when missing.
  const std::string path = config::Timer(ctx.cli()).path_to_config;
  EditorSignals signals;
  if (!editor.empty()) {
    runEditor(editor, path);
    return;
  }
  for (std::string_view fallback : kFallbackEditors) {
    try {
      runEditor({std::string(fallback)}, path);
      return;
    } catch (const Error& err) {
      // Only a missing program moves on to the next; an editor that ran and
      // failed is the command's failure.
      if (err.code() != Code::kNotFound) throw;
    }
  }
  throw Error(std::string(kNoFallbackEditor), Code::kNotFound);
}

}  // namespace pomly::app
