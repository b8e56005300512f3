/*
 * Turns rows of cell texts into a boxed table in two passes: the first measures every cell to find
 * the column widths, the second pads the cells and joins them into lines. Each line carries its
 * display width, because its byte length also counts colour sequences and multi-byte characters;
 * the box is then fitted to the widest line. Drawing doesn't escape anything, so outside text must
 * go through CellText before it is put into a row.
 */
#include "internal/ui/table.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>

#include "internal/text/text.h"
#include "internal/ui/color.h"
#include "internal/ui/output.h"
#include "internal/ui/width.h"

namespace pomly::ui {
namespace {

// The views point into the caller's text, which must outlive them. There is always one more line
// than newlines: "" gives one empty line, "a\n" gives "a" and "".
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (true) {
    size_t nl = text.find('\n');
    lines.push_back(text.substr(0, nl));
    if (nl == std::string_view::npos) return lines;
    text.remove_prefix(nl + 1);
  }
}

// n counts pieces, not bytes: the box character "─" takes three bytes in UTF-8 but one column.
std::string repeat(std::string_view piece, size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (size_t i = 0; i < n; ++i) out += piece;
  return out;
}

struct Line {
  std::string text;
  size_t width;  // its display width, known from the cells it was built of
};

// Step 1 and 2: the rows as lines of aligned cells, the header in bright cyan.
std::vector<Line> bodyLines(const Table& rows) {
  // Each cell's width (of its widest line), and each column's.
  std::vector<std::vector<size_t>> measured(rows.size());
  std::vector<size_t> widths;
  for (size_t r = 0; r < rows.size(); ++r) {
    const auto& row = rows[r];
    // Rows may differ in length; the longest one sets the number of columns.
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (size_t c = 0; c < row.size(); ++c) {
      measured[r].push_back(DisplayWidth(row[c]));
      widths[c] = std::max(widths[c], measured[r][c]);
    }
  }
  const std::string separator = Colorize(kGray, " | ");
  // The columns of " | " without its colour; it must change together with that text.
  constexpr size_t kSeparatorWidth = 3;

  std::vector<Line> out;
  for (size_t r = 0; r < rows.size(); ++r) {
    const auto& row = rows[r];
    std::vector<std::vector<std::string_view>> cells;
    size_t height = 1;
    for (const std::string& cell : row) {
      cells.push_back(splitLines(cell));
      height = std::max(height, cells.back().size());
    }
    for (size_t i = 0; i < height; ++i) {
      std::string line;
      size_t width = 0;
      for (size_t c = 0; c < cells.size(); ++c) {
        // A cell with fewer lines than its row gives an empty part, which is still padded to keep
        // the later columns in place.
        std::string_view part = i < cells[c].size() ? cells[c][i] : std::string_view();
        line += part;
        if (c + 1 < cells.size()) {
          // A one-line cell was measured above already.
          const size_t used = i == 0 && cells[c].size() == 1 ? measured[r][c] : DisplayWidth(part);
          // widths[c] is the maximum over the column, so this unsigned difference can't wrap. With
          // "reading" (7) in the column, "work" (4) gets 3 blanks.
          line.append(widths[c] - used, ' ');
          line += separator;
          width += widths[c] + kSeparatorWidth;
        } else {
          width += i == 0 && cells[c].size() == 1 ? measured[r][c] : DisplayWidth(part);
        }
      }
      // Coloured line by line, so a multi-line header is cyan throughout; width was summed before
      // and stays free of the colour codes.
      out.push_back({r == 0 ? Colorize(kBrightCyan, line) : std::move(line), width});
    }
  }
  // A table without rows still gets a box, around one empty line.
  if (out.empty()) out.push_back({"", 0});
  return out;
}

}  // namespace

std::string CellText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    const auto byte = static_cast<unsigned char>(s[0]);
    const text::Rune r = text::DecodeUtf8(s);
    if (r.size == 0) {
      // A byte of no well-formed sequence: some terminals take 0x80 to 0x9F
      // alone as controls.
      out += fmt::format("\\x{:02x}", byte);
      s.remove_prefix(1);
      continue;
    }
    if (r.code == '\t') {
      out += "\\t";
    } else if (r.code == '\n') {
      out += "\\n";
    } else if (r.code == '\r') {
      out += "\\r";
    } else if (r.code < 0x20 || r.code == 0x7f) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned>(r.code));
    } else if (r.code >= 0x80 && r.code <= 0x9f) {
      out += fmt::format("\\u{:04x}", static_cast<unsigned>(r.code));
    } else {
      // A backslash passes unchanged, so the result can't be turned back: a typed "\t" looks like
      // an escaped tab.
      out += s.substr(0, r.size);
    }
    s.remove_prefix(r.size);
  }
  return out;
}

std::string RenderTable(const Table& rows) {
  const std::vector<Line> lines = bodyLines(rows);
  size_t width = 0;
  for (const Line& line : lines) width = std::max(width, line.width);

  // Step 3: the frame, each piece in the default foreground.
  auto frame = [](std::string_view s) { return Colorize(kDefaultForeground, s); };
  // The 2 stands for the blank on each side of a line.
  const std::string horizontal = frame(repeat("─", width + 2));
  std::string out = frame("┌") + horizontal + frame("┐") + "\n";
  for (const Line& line : lines) {
    out += frame("|");
    out += ' ';
    out += frame(line.text);
    out.append(width - line.width, ' ');
    out += ' ';
    out += frame("|");
    out += '\n';
  }
  out += frame("└") + horizontal + frame("┘") + "\n";
  // Widths never count colour sequences, so removing them at the very end leaves the layout
  // aligned.
  return Plain() ? StripSgr(out) : out;
}

void PrintTable(const Table& rows, std::ostream& out) {
  out << RenderTable(rows);
  out.flush();
}

void PrintTable(const Table& rows) { Write(RenderTable(rows)); }

}  // namespace pomly::ui
