// Colours for terminal text: SGR sequences, the five colour functions that
// follow the dark-theme switch, and plain mode, in which no escape sequence is
// written at all.
#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>

namespace pomly::ui {

// SGR codes used by the presentation (several codes are joined by ";").
inline constexpr std::string_view kBlack = "30";
inline constexpr std::string_view kRed = "31";
inline constexpr std::string_view kGreen = "32";
inline constexpr std::string_view kYellow = "33";
inline constexpr std::string_view kBlue = "34";
inline constexpr std::string_view kMagenta = "35";
inline constexpr std::string_view kDefaultForeground = "39";
inline constexpr std::string_view kGray = "90";
inline constexpr std::string_view kBrightRed = "91";
inline constexpr std::string_view kBrightGreen = "92";
inline constexpr std::string_view kBrightBlue = "94";
inline constexpr std::string_view kBrightMagenta = "95";
inline constexpr std::string_view kBrightCyan = "96";
inline constexpr std::string_view kBrightWhite = "97";

// Plain mode: colours off. Starts on when NO_COLOR or POMLY_NO_COLOR is present
// in the process environment (even empty), so that lines printed before the
// command line is read already follow it. Turning it on also empties the labels
// of the standard labelled lines (see print.h); a label set afterwards is kept.
// Set once before other threads start; read from any thread.
void SetPlain(bool plain);
[[nodiscard]] bool Plain();

// The dark-theme switch of the colour functions; off when the process starts.
void SetDarkTheme(bool dark);
[[nodiscard]] bool DarkTheme();

// Restores the start-up state regardless of the environment: colours on, dark
// theme off, standard labelled-line styles, output to standard output. For tests.
void ResetForTesting();

// Wraps each line of text in ESC "[" codes "m" ... ESC "[0m". A reset inside
// the text is followed by codes again, so embedded colours don't end this one.
// In plain mode gives the text with its colour sequences removed.
[[nodiscard]] std::string Colorize(std::string_view codes, std::string_view text);

// Removes colour sequences (ESC "[", digits and ";", "m") from text.
[[nodiscard]] std::string StripSgr(std::string_view text);

// The length of the colour sequence ("\x1b[...m") that starts at text[i], or 0
// when none starts there.
[[nodiscard]] size_t SgrLength(std::string_view text, size_t i);

// The colour functions: the value's default text form, coloured by the theme.
//   Green: 92 dark / 32 light, Red: 91 / 31, Blue: 94 / 34, Magenta: 95 / 35,
//   Highlight: 97 / 30.
template <typename T>
[[nodiscard]] std::string Green(const T& value) {
  return Colorize(DarkTheme() ? kBrightGreen : kGreen, fmt::format("{}", value));
}
template <typename T>
[[nodiscard]] std::string Red(const T& value) {
  return Colorize(DarkTheme() ? kBrightRed : kRed, fmt::format("{}", value));
}
template <typename T>
[[nodiscard]] std::string Blue(const T& value) {
  return Colorize(DarkTheme() ? kBrightBlue : kBlue, fmt::format("{}", value));
}
template <typename T>
[[nodiscard]] std::string Magenta(const T& value) {
  return Colorize(DarkTheme() ? kBrightMagenta : kMagenta, fmt::format("{}", value));
}
template <typename T>
[[nodiscard]] std::string Highlight(const T& value) {
  return Colorize(DarkTheme() ? kBrightWhite : kBlack, fmt::format("{}", value));
}

}  // namespace pomly::ui
