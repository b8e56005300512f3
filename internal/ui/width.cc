#include "internal/ui/width.h"

#include <utf8proc.h>

#include <algorithm>

#include "internal/ui/color.h"

namespace pomly::ui {
namespace {

size_t lineWidth(std::string_view line) {
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(line.data());
  const auto size = static_cast<utf8proc_ssize_t>(line.size());
  size_t width = 0;
  for (utf8proc_ssize_t i = 0; i < size;) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(bytes + i, size - i, &cp);
    if (n <= 0) {  // an invalid byte takes one column, as a replacement character would
      ++width;
      ++i;
      continue;
    }
    width += static_cast<size_t>(std::max(0, utf8proc_charwidth(cp)));
    i += n;
  }
  return width;
}

}  // namespace

size_t DisplayWidth(std::string_view text) {
  const std::string plain = StripSgr(text);
  std::string_view rest = plain;
  size_t widest = 0;
  while (true) {
    size_t nl = rest.find('\n');
    widest = std::max(widest, lineWidth(rest.substr(0, nl)));
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return widest;
}

}  // namespace pomly::ui
