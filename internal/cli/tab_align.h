// The column aligner that help output passes through: tab-terminated cells in
// adjacent lines are padded with spaces to a common width.
#pragma once

#include <string>
#include <string_view>

namespace pomly::cli {

// Aligns text: a tab ends a cell; in each run of adjacent lines that all have a
// cell in column k, that column is as wide as its widest cell plus 2 (at least
// 1), filled with spaces. The text after a line's last tab is not aligned.
// Every character counts as one column (escape sequences included; UTF-8
// sequences count once).
[[nodiscard]] std::string AlignColumns(std::string_view text);

}  // namespace pomly::cli
