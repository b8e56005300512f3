/*
 * Finds, removes and adds terminal colour sequences. SgrLength recognises a single sequence,
 * StripSgr relies on it to drop them, and Colorize wraps text line by line, or hands it to
 * StripSgr in plain mode.
 */
#include "internal/ui/color.h"

#include <algorithm>
#include <cctype>

namespace pomly::ui {
namespace {

constexpr std::string_view kReset = "\x1b[0m";

}  // namespace

size_t SgrLength(std::string_view text, size_t i) {
  // i must be a valid index, as text[i] is read first. "\x1b[31m" gives 5, while "\x1b[2K" gives 0
  // at the "K".
  if (text[i] != '\x1b' || i + 1 >= text.size() || text[i + 1] != '[') return 0;
  for (size_t j = i + 2; j < text.size(); ++j) {
    char c = text[j];
    if (c == 'm') return j - i + 1;
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != ';') return 0;
  }
  return 0;
}

std::string StripSgr(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Copy the runs between escape characters whole: whole tables go through here.
  for (size_t i = 0; i < text.size();) {
    size_t esc = text.find('\x1b', i);
    if (esc == std::string_view::npos) esc = text.size();
    out.append(text.substr(i, esc - i));
    if (esc == text.size()) break;
    size_t n = SgrLength(text, esc);
    // An escape that starts no colour sequence is kept, and the step of at least 1 keeps the loop
    // moving.
    if (n == 0) out.push_back('\x1b');
    i = esc + std::max<size_t>(n, 1);
  }
  return out;
}

std::string Colorize(std::string_view codes, std::string_view text) {
  if (Plain()) return StripSgr(text);
  const std::string start = fmt::format("\x1b[{}m", codes);
  std::string out;
  out.reserve(text.size() + 16);
  size_t line_start = 0;
  // Colour is closed before each newline and reopened after it. An empty line still gets both
  // sequences.
  while (true) {
    size_t end = text.find('\n', line_start);
    std::string_view line = text.substr(
        line_start, end == std::string_view::npos ? std::string_view::npos : end - line_start);
    out += start;
    for (size_t pos = 0;;) {
      size_t reset = line.find(kReset, pos);
      if (reset == std::string_view::npos) {
        out += line.substr(pos);
        break;
      }
      out += line.substr(pos, reset + kReset.size() - pos);
      out += start;
      pos = reset + kReset.size();
    }
    out += kReset;
    if (end == std::string_view::npos) break;
    out += '\n';
    line_start = end + 1;
  }
  return out;
}

}  // namespace pomly::ui
