#include "internal/cli/tab_align.h"

#include <algorithm>
#include <vector>

namespace pomly::cli {
namespace {

constexpr size_t kMinWidth = 1;
constexpr size_t kPadding = 2;

size_t charCount(std::string_view s) {
  // Continuation bytes (10xxxxxx) don't start a character.
  return static_cast<size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// One line: its tab-terminated cells, then the unaligned rest (possibly empty).
struct Line {
  std::vector<std::string_view> cells;
  bool newline = true;  // false only for a last line without a final newline
};

class Aligner {
 public:
  explicit Aligner(std::string_view text) {
    while (!text.empty()) {
      size_t nl = text.find('\n');
      std::string_view line = text.substr(0, nl);
      const bool has_newline = nl != std::string_view::npos;
      Line parsed;
      parsed.newline = has_newline;
      while (true) {
        size_t tab = line.find('\t');
        parsed.cells.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) break;
        line.remove_prefix(tab + 1);
      }
      lines_.push_back(std::move(parsed));
      text = has_newline ? text.substr(nl + 1) : std::string_view();
    }
  }

  std::string Run() {
    format(0, lines_.size());
    return std::move(out_);
  }

 private:
  // Whether line i has a tab-terminated cell in column c.
  bool hasCell(size_t i, size_t c) const { return c + 1 < lines_[i].cells.size(); }

  // Lays out lines [line0, line1), all of which have cells in the columns whose
  // widths are already known; finds the runs that have the next column.
  void format(size_t line0, size_t line1) {
    const size_t column = widths_.size();
    for (size_t i = line0; i < line1; ++i) {
      if (!hasCell(i, column)) continue;
      writeLines(line0, i);
      line0 = i;
      size_t width = kMinWidth;
      for (; i < line1 && hasCell(i, column); ++i) {
        width = std::max(width, charCount(lines_[i].cells[column]) + kPadding);
      }
      widths_.push_back(width);
      format(line0, i);
      widths_.pop_back();
      line0 = i;
      if (i == line1) break;
    }
    writeLines(line0, line1);
  }

  void writeLines(size_t line0, size_t line1) {
    for (size_t i = line0; i < line1; ++i) {
      const Line& line = lines_[i];
      for (size_t c = 0; c < line.cells.size(); ++c) {
        out_ += line.cells[c];
        if (c < widths_.size()) out_.append(widths_[c] - charCount(line.cells[c]), ' ');
      }
      if (line.newline) out_ += '\n';
    }
  }

  std::vector<Line> lines_;
  std::vector<size_t> widths_;
  std::string out_;
};

}  // namespace

std::string AlignColumns(std::string_view text) { return Aligner(text).Run(); }

}  // namespace pomly::cli
