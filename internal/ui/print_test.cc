/*
 * Checks the exact bytes of labelled lines in colour and in plain mode. The fixture redirects the
 * sink to a string stream, so the Print functions are judged by what reaches it and Sprint by what
 * it returns. Styles and plain mode are process-wide, so the fixture resets them around each test;
 * two tests turn on whether SetStyle comes before or after SetPlain.
 */
#include "internal/ui/print.h"

#include <gtest/gtest.h>

#include <sstream>

#include "internal/ui/color.h"
#include "internal/ui/output.h"

namespace pomly::ui {
namespace {

class PrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetForTesting();
    // Has to follow the reset, which puts the sink back to standard output.
    SetOutput(&out_);
  }
  // Runs before out_ is destroyed, so the sink is not left pointing at a dead stream.
  void TearDown() override { ResetForTesting(); }

  std::ostringstream out_;
};

TEST_F(PrintTest, StandardLinesWithColours) {
  struct Case {
    Level level;
    const char* expected;
  };
  // The debug, error and fatal labels already carry a space on each side, so with the one Sprint
  // adds their blocks show two.
  const Case cases[] = {
      {Level::kDebug, "\x1b[30;100m  DEBUG  \x1b[0m \x1b[90mm\x1b[0m"},
      {Level::kInfo, "\x1b[30;46m INFO \x1b[0m \x1b[96mm\x1b[0m"},
      {Level::kSuccess, "\x1b[30;42m SUCCESS \x1b[0m \x1b[32mm\x1b[0m"},
      {Level::kWarning, "\x1b[30;43m WARNING \x1b[0m \x1b[33mm\x1b[0m"},
      {Level::kError, "\x1b[30;101m  ERROR  \x1b[0m \x1b[91mm\x1b[0m"},
      {Level::kFatal, "\x1b[30;101m  FATAL  \x1b[0m \x1b[91mm\x1b[0m"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sprint(c.level, "m"), c.expected) << static_cast<int>(c.level);
  }
}

TEST_F(PrintTest, RestyledErrorAndUpdateNotice) {
  SetStyle(Level::kError, RestyledErrorStyle());
  PrintError("boom");
  EXPECT_EQ(out_.str(), "\x1b[41;30m ERROR \x1b[0m \x1b[31mboom\x1b[0m\n");

  SetStyle(Level::kWarning, UpdateNoticeStyle());
  // Sprint only returns the text, so this line never reaches out_.
  EXPECT_EQ(Sprint(Level::kWarning, "new"),
            "\x1b[43;30m UPDATE AVAILABLE \x1b[0m \x1b[33mnew\x1b[0m");
}

TEST_F(PrintTest, MultiLineMessageIndentsFollowingLinesUnderTheLabel) {
  // " INFO " is 6 wide, so the continuation block is 6 spaces, then one space.
  EXPECT_EQ(Sprint(Level::kInfo, "one\ntwo\n"),
            "\x1b[30;46m INFO \x1b[0m \x1b[96mone\x1b[0m\n"
            "\x1b[30;46m      \x1b[0m \x1b[96mtwo\x1b[0m\n");
  // The standard error label carries its own spaces: block of 9.
  EXPECT_EQ(Sprint(Level::kError, "a\nb"),
            "\x1b[30;101m  ERROR  \x1b[0m \x1b[91ma\x1b[0m\n"
            "\x1b[30;101m         \x1b[0m \x1b[91mb\x1b[0m");
}

TEST_F(PrintTest, PrintKeepsTheLineOpenAndPrintlnEndsIt) {
  SetPlain(true);
  Print(Level::kWarning, "Delete? [y/N] ");
  Println(Level::kSuccess, "done");
  EXPECT_EQ(out_.str(), "Delete? [y/N] done\n");
}

TEST_F(PrintTest, PlainModeDropsLabelsAndEscapes) {
  SetPlain(true);
  PrintInfo("No sessions found for the specified time range");
  // Codes inside the message must go too, not just those of the style.
  PrintError("\x1b[31mred\x1b[0m text");
  PrintWarning("a\nb");
  EXPECT_EQ(out_.str(),
            "No sessions found for the specified time range\n"
            "red text\n"
            "a\nb\n");
}

TEST_F(PrintTest, PlainModeKeepsALabelSetAfterTheSwitch) {
  SetPlain(true);
  SetStyle(Level::kWarning, UpdateNoticeStyle());
  PrintWarning("A new release of pomly is available");
  PrintInfo("two\nlines");  // other labels stay empty
  EXPECT_EQ(out_.str(),
            "UPDATE AVAILABLE: A new release of pomly is available\n"
            "two\nlines\n");
  // The second line starts with 18 spaces: 16 columns of label plus 2 for the colon and space.
  EXPECT_EQ(Sprint(Level::kWarning, "x\ny"), "UPDATE AVAILABLE: x\n                  y");
}

TEST_F(PrintTest, TurningPlainOnEmptiesALabelSetBefore) {
  // The before-hook restyles the error line, then applies the colour switch.
  SetStyle(Level::kError, RestyledErrorStyle());
  // With the two calls swapped, the label would be kept and the line would begin with "ERROR: ".
  SetPlain(true);
  PrintError("flag provided but not defined: -nosuch");
  EXPECT_EQ(out_.str(), "flag provided but not defined: -nosuch\n");
}

TEST_F(PrintTest, FatalPrintsItsLine) {
  SetPlain(true);
  PrintFatal("request failed");
  EXPECT_EQ(out_.str(), "request failed\n");
}

}  // namespace
}  // namespace pomly::ui
