// Boxed tables with a header row, for the session list and the paused timers.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace pomly::ui {

// A list of rows of cell texts; the first row is the header. Cells may hold
// several lines and colour sequences.
using Table = std::vector<std::vector<std::string>>;

// The table drawn as text, ending with a newline: cells left-aligned in columns
// as wide as their widest cell (display width), separated by a gray " | ", the
// header lines in bright cyan, everything framed by a box as wide as the widest
// line plus 2 and drawn in the default foreground. Multi-line cells make their
// row as tall as its tallest cell. Plain in plain mode.
[[nodiscard]] std::string RenderTable(const Table& rows);

// Writes RenderTable(rows) to out, or to the terminal sink (see output.h).
void PrintTable(const Table& rows, std::ostream& out);
void PrintTable(const Table& rows);

}  // namespace pomly::ui
