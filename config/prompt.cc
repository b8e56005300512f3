#include "config/prompt.h"

#include <fmt/format.h>

#include <charconv>
#include <limits>

#include "internal/errors/error.h"
#include "internal/models/timer_config.h"
#include "internal/text/text.h"
#include "internal/ui/color.h"
#include "internal/ui/output.h"
#include "internal/ui/print.h"

namespace pomly::config {
namespace {

// One question of the dialogue: the settings key it fills, the question and
// the number taken when the user just presses ENTER.
struct Question {
  std::string_view key;
  std::string_view text;  // {} is the default, in green
  int64_t default_value;
  bool is_length;  // a session length in minutes, rather than a count
};

constexpr Question kQuestions[] = {
    {"work_duration", "\nWork length in minutes (default: {}): ", models::kDefaultWorkMinutes,
     true},
    {"short_break_duration",
     "Short break length in minutes (default: {}): ", models::kDefaultShortBreakMinutes, true},
    {"long_break_duration",
     "Long break length in minutes (default: {}): ", models::kDefaultLongBreakMinutes, true},
    {"long_break_interval",
     "Work sessions before long break (default: {}): ", models::kDefaultLongBreakInterval, false},
};

constexpr std::string_view kIntroItems[] = {
    "Follow the prompts below to configure Pomly for the first time.",
    "Type your preferred value, or press ENTER to accept the defaults.",
    "Edit the configuration file (pomly edit-config) to change any settings, or use command "
    "line arguments (see the --help flag)",
};

// A whole decimal integer with an optional sign; nullopt otherwise or on overflow.
std::optional<int64_t> parseDecimal(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || s[0] == '+' || s[0] == '-') return std::nullopt;
  uint64_t magnitude = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, 10);
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (magnitude > kMax + (negative ? 1 : 0)) return std::nullopt;
  if (!negative) return static_cast<int64_t>(magnitude);
  return magnitude == kMax + 1 ? std::numeric_limits<int64_t>::min()
                               : -static_cast<int64_t>(magnitude);
}

}  // namespace

std::string Banner() {
  return "\n"
         "██████╗  ██████╗ ███╗   ███╗██╗     ██╗   ██╗\n"
         "██╔══██╗██╔═══██╗████╗ ████║██║     ╚██╗ ██╔╝\n"
         "██████╔╝██║   ██║██╔████╔██║██║      ╚████╔╝\n"
         "██╔═══╝ ██║   ██║██║╚██╔╝██║██║       ╚██╔╝\n"
         "██║     ╚██████╔╝██║ ╚═╝ ██║███████╗   ██║\n"
         "╚═╝      ╚═════╝ ╚═╝     ╚═╝╚══════╝   ╚═╝";
}

int64_t NumberPrompt(ui::LineReader& in, int64_t default_value) {
  std::optional<std::string> line = in.ReadLine();
  if (!line) throw Error(std::string(kReadInputError), Code::kIo);
  std::string_view answer = *line;
  if (!answer.empty() && answer.back() == '\n') answer.remove_suffix(1);
  answer = text::TrimSpace(answer);
  if (answer.empty()) return default_value;
  std::optional<int64_t> n = parseDecimal(answer);
  if (!n || *n <= 0) throw Error(std::string(kPositiveIntegerError), Code::kInvalid);
  return *n;
}

void Prompt(settings::Settings& s, ui::LineReader& in, std::string_view path_to_config) {
  ui::Write(Banner() + "\n\n");
  ui::PrintInfo(fmt::format("Your preferences will be saved to: {}\n\n", path_to_config));
  std::string intro;
  for (std::string_view item : kIntroItems) intro += fmt::format("  • {}\n", item);
  ui::Write(intro + "\n");

  // The answer to this is only a pause; what was typed, or a failed read, is ignored.
  ui::Write("Press ENTER to continue");
  (void)in.ReadLine();

  // Answered questions are skipped on every round, since their keys now hold values.
  while (true) {
    try {
      for (const Question& q : kQuestions) {
        if (s.IsSet(q.key)) continue;
        ui::Write(fmt::format(fmt::runtime(q.text), ui::Green(q.default_value)));
        const int64_t n = NumberPrompt(in, q.default_value);
        if (q.is_length && n > kMaxLengthMinutes) {
          throw Error(std::string(kLengthTooLongError), Code::kInvalid);
        }
        if (q.is_length) {
          s.Set(q.key, fmt::format("{}m", n));
        } else {
          s.Set(q.key, n);
        }
      }
      return;
    } catch (const Error& e) {
      // A bad last answer is still reported; a read that failed because input
      // is over is not worth a line of its own.
      const bool ended = in.Ended();
      if (!(ended && e.code() == Code::kIo)) ui::PrintError(e.what());
      if (ended) throw Error(std::string(kInputEndedError), Code::kIo);
    }
  }
}

}  // namespace pomly::config
