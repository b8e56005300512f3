#include "stats/html_escape.h"

#include <array>
#include <cstdint>

namespace pomly::stats {
namespace {

// The replacement of each byte that needs one, empty for the rest.
constexpr std::array<std::string_view, 256> kReplacements = [] {
  std::array<std::string_view, 256> table{};
  table['&'] = "&amp;";
  table['<'] = "&lt;";
  table['>'] = "&gt;";
  table['"'] = "&#34;";
  table['\''] = "&#39;";
  table['+'] = "&#43;";
  table[0] = "\xEF\xBF\xBD";  // U+FFFD
  return table;
}();

}  // namespace

void AppendAttributeEscaped(std::string& out, std::string_view text) {
  // Copy runs of plain bytes whole; most of a JSON document needs nothing.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string_view replacement = kReplacements[static_cast<uint8_t>(text[i])];
    if (replacement.empty()) continue;
    out.append(text.substr(run, i - run));
    out.append(replacement);
    run = i + 1;
  }
  out.append(text.substr(run));
}

std::string EscapeAttribute(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  AppendAttributeEscaped(out, text);
  return out;
}

}  // namespace pomly::stats
