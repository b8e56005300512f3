// The first-run dialogue: when no settings file exists yet, the user is
// asked for the four numbers that matter most (session lengths and the long
// break interval) before a complete settings file is written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "internal/settings/settings.h"
#include "internal/ui/input.h"

namespace pomly::config {

// Messages of the dialogue.
inline constexpr std::string_view kReadInputError =
    "An error occurred while reading input. Please try again";
inline constexpr std::string_view kPositiveIntegerError =
    "Expected an integer that must be greater than zero";
// A length in minutes whose nanoseconds don't fit a duration (about 292
// years): every later run would refuse it as written in the settings file.
inline constexpr int64_t kMaxLengthMinutes = 153722867;
static_assert(kMaxLengthMinutes <= INT64_MAX / 60'000'000'000 &&
              kMaxLengthMinutes + 1 > INT64_MAX / 60'000'000'000);
inline constexpr std::string_view kLengthTooLongError =
    "Expected a number of minutes no greater than 153722867";
// Standard input closed before every question had an answer: asking again
// could only fail again, so the first run stops instead.
inline constexpr std::string_view kInputEndedError =
    "standard input ended before the first-run questions were answered";

// The program's name in large block letters: a line break, then six lines.
[[nodiscard]] std::string Banner();

// Reads one answer: one line, without its line break and surrounding white
// space. An empty answer gives default_value; a decimal integer above zero
// (an optional sign allowed) is the answer. Throws pomly::Error:
// kReadInputError (kIo) when no line could be read, kPositiveIntegerError
// (kInvalid) for any other text.
[[nodiscard]] int64_t NumberPrompt(ui::LineReader& in, int64_t default_value);

// Runs the dialogue on the terminal, telling the user that the answers go to
// path_to_config. Each question is asked only while its key has no value in
// s; an accepted length n is set explicitly as the text "<n>m", the interval
// as an integer; a length above kMaxLengthMinutes is a bad answer
// (kLengthTooLongError). A bad answer prints its message as an error line and asks
// again from the first unanswered question. Throws pomly::Error
// kInputEndedError (kIo) when input ends before all are answered.
void Prompt(settings::Settings& s, ui::LineReader& in, std::string_view path_to_config);

}  // namespace pomly::config
