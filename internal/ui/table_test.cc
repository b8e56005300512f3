#include "internal/ui/table.h"

#include <gtest/gtest.h>

#include <sstream>

#include "internal/ui/color.h"
#include "internal/ui/output.h"

namespace pomly::ui {
namespace {

class TableTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetForTesting(); }
  void TearDown() override { ResetForTesting(); }
};

TEST_F(TableTest, PlainLayoutWithMultiLineCell) {
  SetPlain(true);
  const Table rows = {
      {"#", "Tags", "Status"},
      {"1", "work\nreading", "completed"},
      {"2", "", "abandoned"},
  };
  EXPECT_EQ(RenderTable(rows),
            "┌─────────────────────────┐\n"
            "| # | Tags    | Status    |\n"
            "| 1 | work    | completed |\n"
            "|   | reading |           |\n"
            "| 2 |         | abandoned |\n"
            "└─────────────────────────┘\n");
}

TEST_F(TableTest, ColouredLayout) {
  const Table rows = {{"a", "b"}, {"cc", Green("d")}};
  auto fg = [](const std::string& s) { return "\x1b[39m" + s + "\x1b[0m"; };
  const std::string sep = "\x1b[90m | \x1b[0m";
  // The header line is cyan as a whole and reopens cyan after the gray
  // separator; every frame piece and every line is wrapped in 39, which is
  // reopened after each reset inside the line.
  const std::string header = "\x1b[96ma " + sep + "\x1b[96mb\x1b[0m";
  EXPECT_EQ(Colorize(kBrightCyan, "a " + sep + "b"), header);
  const std::string expected =
      fg("┌") + fg("────────") + fg("┐") + "\n" + fg("|") + " \x1b[39m\x1b[96ma " + sep +
      "\x1b[39m\x1b[96mb\x1b[0m\x1b[39m\x1b[0m " + fg("|") + "\n" + fg("|") + " \x1b[39mcc" + sep +
      "\x1b[39m\x1b[32md\x1b[0m\x1b[39m\x1b[0m " + fg("|") + "\n" + fg("└") + fg("────────") +
      fg("┘") + "\n";
  EXPECT_EQ(RenderTable(rows), expected);
}

// A text from outside the program (a tag) can't reach the terminal as
// control sequences through a cell: its control characters are shown as
// escapes, and the table keeps its shape.
TEST_F(TableTest, CellTextShowsControlCharacters) {
  const struct {
    std::string_view in;
    std::string_view want;
  } cases[] = {
      {"\x1b[31mred", "\\x1b[31mred"},
      {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
      {std::string_view("\0\x07\x7f", 3), "\\x00\\x07\\x7f"},
      {"\xc2\x9b"
       "31m",
       "\\u009b31m"},  // the one-character control sequence introducer
      {"caf\xc3\xa9 \xe9\x9b\x86\xe4\xb8\xad \\ \xff",
       "caf\xc3\xa9 \xe9\x9b\x86\xe4\xb8\xad \\ \\xff"},
  };
  for (const auto& c : cases) EXPECT_EQ(CellText(c.in), c.want) << c.in;

  const Table rows = {{"Tag", "n"}, {CellText("\x1b[2J\x1b[31mx"), "1"}};
  const std::string out = RenderTable(rows);
  EXPECT_EQ(out.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(out.find("\\x1b[2J\\x1b[31mx"), std::string::npos);
  SetPlain(true);
  EXPECT_EQ(RenderTable(rows),
            "┌──────────────────────┐\n"
            "| Tag              | n |\n"
            "| \\x1b[2J\\x1b[31mx | 1 |\n"
            "└──────────────────────┘\n");
}

TEST_F(TableTest, WideCharactersCountTwoColumns) {
  SetPlain(true);
  const Table rows = {{"Tag", "n"}, {"集中", "1"}, {"x", "22"}};
  EXPECT_EQ(RenderTable(rows),
            "┌───────────┐\n"
            "| Tag  | n  |\n"
            "| 集中 | 1  |\n"
            "| x    | 22 |\n"
            "└───────────┘\n");
}

TEST_F(TableTest, FrameIsTwoWiderThanTheWidestLine) {
  SetPlain(true);
  // 27 + " | " + 30 = 60 columns.
  const Table rows = {{std::string(27, 'h'), std::string(30, 'v')}};
  const std::string text = RenderTable(rows);
  std::string top = "┌";
  for (int i = 0; i < 62; ++i) top += "─";
  top += "┐\n";
  EXPECT_EQ(text.substr(0, top.size()), top);
}

TEST_F(TableTest, PrintTableWritesToTheGivenWriterOrTheSink) {
  SetPlain(true);
  const Table rows = {{"h"}};
  std::ostringstream writer, sink;
  PrintTable(rows, writer);
  ScopedOutput redirect(sink);
  PrintTable(rows);
  EXPECT_EQ(writer.str(), "┌───┐\n| h |\n└───┘\n");
  EXPECT_EQ(sink.str(), writer.str());
}

}  // namespace
}  // namespace pomly::ui
