#include "internal/ui/width.h"

#include <utf8proc.h>

#include <algorithm>

#include "internal/ui/color.h"

namespace pomly::ui {

// One pass over the text, without copying it: tables measure every cell and
// every line, so this runs hundreds of times per listing. Colour sequences are
// skipped exactly as StripSgr removes them, and plain ASCII, the usual content,
// is counted without a table lookup (printable: one column, control: none).
size_t DisplayWidth(std::string_view text) {
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  const auto size = static_cast<utf8proc_ssize_t>(text.size());
  size_t widest = 0;
  size_t width = 0;
  for (utf8proc_ssize_t i = 0; i < size;) {
    const unsigned char b = bytes[i];
    if (b < 0x80) {
      if (b == '\n') {
        widest = std::max(widest, width);
        width = 0;
      } else if (b == '\x1b') {
        if (size_t n = SgrLength(text, static_cast<size_t>(i)); n > 0) {
          i += static_cast<utf8proc_ssize_t>(n);
          continue;
        }
      } else if (b >= 0x20 && b < 0x7f) {
        ++width;
      }
      ++i;
      continue;
    }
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
  return std::max(widest, width);
}

}  // namespace pomly::ui
