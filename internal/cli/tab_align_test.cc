/*
 * Checks AlignColumns on small texts whose expected output spells out every padding space.
 */
#include "internal/cli/tab_align.h"

#include <gtest/gtest.h>

namespace pomly::cli {
namespace {

TEST(TabAlignTest, Layouts) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  // In the first row "longer" makes the column 6 + 2 = 8 wide, so "a" gets seven spaces. In the
  // inner-column row, column 0 spans three lines but column 1 only the first two.
  const Case cases[] = {
      {"column is widest cell plus two", "a\tx\nlonger\ty\n", "a       x\nlonger  y\n"},
      {"empty cells are two wide", "\t\tusage\n", "    usage\n"},
      {"text after the last tab is not aligned", "a\tbb\tc\nlong\td\n", "a     bb  c\nlong  d\n"},
      {"a line without tabs ends the run", "a\tx\nbreak\nlonger\ty\n", "a  x\nbreak\nlonger  y\n"},
      {"inner column only spans lines that have it", "a\tb\tc\na\tlonger\td\na\te\n",
       "a  b       c\na  longer  d\na  e\n"},
      {"UTF-8 counts per character", "é\tx\nab\ty\n", "é   x\nab  y\n"},
      {"escapes count as characters", "\x1b[32mx\x1b[0m\ty\nabc\tz\n",
       "\x1b[32mx\x1b[0m  y\nabc         z\n"},
      {"no final newline", "a\tb", "a  b"},
      {"blank lines stay", "\n\n", "\n\n"},
  };
  // The name identifies the failing row, as all share this check.
  for (const Case& c : cases) EXPECT_EQ(AlignColumns(c.in), c.out) << c.name;
}

}  // namespace
}  // namespace pomly::cli
