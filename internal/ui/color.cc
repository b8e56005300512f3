#include "internal/ui/color.h"

#include <cctype>

namespace pomly::ui {
namespace {

constexpr std::string_view kReset = "\x1b[0m";

// Length of the colour sequence starting at text[i], or 0 when there is none.
size_t sgrLength(std::string_view text, size_t i) {
  if (text[i] != '\x1b' || i + 1 >= text.size() || text[i + 1] != '[') return 0;
  for (size_t j = i + 2; j < text.size(); ++j) {
    char c = text[j];
    if (c == 'm') return j - i + 1;
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != ';') return 0;
  }
  return 0;
}

}  // namespace

std::string StripSgr(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (size_t n = sgrLength(text, i); n > 0) {
      i += n;
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

std::string Colorize(std::string_view codes, std::string_view text) {
  if (Plain()) return StripSgr(text);
  const std::string start = fmt::format("\x1b[{}m", codes);
  std::string out;
  out.reserve(text.size() + 16);
  size_t line_start = 0;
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
