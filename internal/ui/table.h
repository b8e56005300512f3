// Boxed tables with a header row, for the session list and the paused timers.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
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

// A text from outside the program (a tag, say) made safe for a cell: control
// characters (C0, DEL and C1) are shown as escapes ("\x1b", "\t", "\n",
// "\u009b"), and so is each byte of no well-formed UTF-8 sequence ("\xff"),
// instead of reaching the terminal, where they could move the cursor,
// recolour or clear the screen. Everything else is kept as it is.
[[nodiscard]] std::string CellText(std::string_view text);

// Writes RenderTable(rows) to out, or to the terminal sink (see output.h).
void PrintTable(const Table& rows, std::ostream& out);
void PrintTable(const Table& rows);

}  // namespace pomly::ui
