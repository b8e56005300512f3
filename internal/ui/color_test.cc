#include "internal/ui/color.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "internal/ui/output.h"
#include "internal/ui/width.h"

namespace pomly::ui {
namespace {

class ColorTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetForTesting(); }
  void TearDown() override { ResetForTesting(); }
};

TEST_F(ColorTest, ColourFunctionsFollowTheDarkThemeAndPlainMode) {
  using Fn = std::function<std::string(std::string_view)>;
  struct Case {
    const char* name;
    Fn fn;
    const char* light;
    const char* dark;
  };
  const Case cases[] = {
      {"Green", [](std::string_view v) { return Green(v); }, "32", "92"},
      {"Red", [](std::string_view v) { return Red(v); }, "31", "91"},
      {"Blue", [](std::string_view v) { return Blue(v); }, "34", "94"},
      {"Magenta", [](std::string_view v) { return Magenta(v); }, "35", "95"},
      {"Highlight", [](std::string_view v) { return Highlight(v); }, "30", "97"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetDarkTheme(false);
    EXPECT_EQ(c.fn("x"), fmt::format("\x1b[{}mx\x1b[0m", c.light));
    SetDarkTheme(true);
    EXPECT_EQ(c.fn("x"), fmt::format("\x1b[{}mx\x1b[0m", c.dark));
    SetPlain(true);
    EXPECT_EQ(c.fn("x"), "x");
    SetPlain(false);
  }
}

TEST_F(ColorTest, ColourFunctionsTakeAnyFormattableValue) {
  EXPECT_EQ(Green(42), "\x1b[32m42\x1b[0m");
  EXPECT_EQ(Red(std::string("abandoned")), "\x1b[31mabandoned\x1b[0m");
}

TEST_F(ColorTest, ColorizeWrapsEachLineAndReopensAfterAnEmbeddedReset) {
  EXPECT_EQ(Colorize("33", "a\nb"), "\x1b[33ma\x1b[0m\n\x1b[33mb\x1b[0m");
  EXPECT_EQ(Colorize("96", "h \x1b[90m|\x1b[0m x"), "\x1b[96mh \x1b[90m|\x1b[0m\x1b[96m x\x1b[0m");
  EXPECT_EQ(Colorize("30;46", " INFO "), "\x1b[30;46m INFO \x1b[0m");
}

TEST_F(ColorTest, PlainModeStripsEmbeddedColourSequencesOnly) {
  SetPlain(true);
  EXPECT_EQ(Colorize("33", "a\x1b[31mred\x1b[0m\nb"), "ared\nb");
  // An escape that is not a colour sequence is not ours to judge: it stays.
  EXPECT_EQ(StripSgr("\x1b[2Kline\x1b[1;32m!\x1b["), "\x1b[2Kline!\x1b[");
  EXPECT_EQ(StripSgr("\x1b\x1b[0m[1mx\x1b"), "\x1b[1mx\x1b");  // one pass only

  std::ostringstream out;
  ScopedOutput redirect(out);
  Write("\x1b[92mgreen\x1b[0m text\n");
  EXPECT_EQ(out.str(), "green text\n");
}

TEST_F(ColorTest, WriteGoesToTheRedirectedSinkAndBack) {
  std::ostringstream outer, inner;
  ScopedOutput a(outer);
  {
    ScopedOutput b(inner);
    Write("inner");
  }
  Write("outer");
  EXPECT_EQ(inner.str(), "inner");
  EXPECT_EQ(outer.str(), "outer");
}

TEST_F(ColorTest, DisplayWidth) {
  struct Case {
    const char* text;
    size_t width;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"\x1b[96mabc\x1b[0m", 3},  // colour sequences take no room
      {"日本語", 6},              // East Asian wide: 2 each
      {"tag-集中", 8},
      {"e\xcc\x81", 1},            // e + combining acute accent
      {"ab\nlonger line\nc", 11},  // the widest line counts
      {"\xff\xfe", 2},             // invalid bytes take a column each
      {"a\tb\x7f\x1b", 2},         // control characters take none
      {"\x1b\x1b[0m[1mx", 4},      // what remains after one pass of stripping counts
      {"\x1b[1;3", 4},             // an unfinished sequence is text
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DisplayWidth(c.text), c.width) << c.text;
  }
}

}  // namespace
}  // namespace pomly::ui
