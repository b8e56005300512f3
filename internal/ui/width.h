// The width of text on a terminal, for aligning tables.
#pragma once

#include <string_view>

namespace pomly::ui {

// The display width of text: the width of its widest line, counting East Asian
// wide characters as 2 columns, combining marks, control characters and colour
// sequences as 0, and every other character (or byte of invalid UTF-8) as 1.
[[nodiscard]] size_t DisplayWidth(std::string_view text);

}  // namespace pomly::ui
