/*
 * Runs tables of argument lists through ParseFlags against one fixed flag set and compares values,
 * leftover arguments and exact error text. Further tests cover defaults, the set marks, values
 * kept when a later argument fails, and Quote. The tests pick values by index, so they depend on
 * the order in which testFlags lists its flags.
 */
#include "internal/cli/flag.h"

#include <gtest/gtest.h>

namespace pomly::cli {
namespace {

// A flag set like the timer's: text with alias, number, switches, one-letter alias.
std::vector<Flag> testFlags() {
  // Positions matter: the tests read values[0] for work, [1] for long-break-interval, [2] for
  // strict, [3] for disable-notification, [4] for period and [5] for port. Inserting a flag before
  // one of these shifts the indexes.
  return {
      TextFlag("work", {"w"}, "work"),
      NumberFlag("long-break-interval", {"int"}, "interval"),
      SwitchFlag("strict", {}, "strict"),
      SwitchFlag("disable-notification", {"d"}, "quiet"),
      TextFlag("period", {"p"}, "period", "7days"),
      NumberFlag("port", {}, "port", 1111),
  };
}

struct ParseCase {
  std::vector<std::string> args;
  std::string work;               // value of "work"
  uint64_t interval;              // value of "long-break-interval"
  bool strict;                    // value of "strict"
  std::vector<std::string> rest;  // positional arguments left
  // A non-empty error also makes the loop skip the comparison of work, interval and strict.
  std::string error;              // "" when the line is well formed
};

// The defaults equal what the flags hold when not given, so a row names only what its arguments
// change.
ParseCase ok(std::vector<std::string> args, std::string work, uint64_t interval = 0,
             bool strict = false, std::vector<std::string> rest = {}) {
  return {std::move(args), std::move(work), interval, strict, std::move(rest), ""};
}

// The empty work, 0 and false are fillers that are not compared. rest is compared, so a row must
// list what follows the bad argument, like the "x" after --nosuch=1.
ParseCase bad(std::vector<std::string> args, std::string error,
              std::vector<std::string> rest = {}) {
  return {std::move(args), "", 0, false, std::move(rest), std::move(error)};
}

TEST(FlagTest, ParseFlagsSyntax) {
  // The number rows cover each prefix: 0x10 is 16, 0o17 and 017 are both 8 + 7 = 15, and 0B101 is
  // 5. 08 fails because the leading 0 means octal, which has no digit 8. 18446744073709551615 is
  // the largest uint64_t, so one more is out of range. Errors name the flag as it was typed but
  // with a single dash: -w, not -work.
  const ParseCase cases[] = {
      ok({"-work", "50"}, "50"),
      ok({"--work", "50"}, "50"),
      ok({"-w=50"}, "50"),
      ok({"--w=a=b"}, "a=b"),
      ok({"--work="}, ""),
      ok({"--work", "--strict"}, "--strict"),  // the next argument is the value, whatever it is
      ok({"-w", "1", "-w", "2"}, "2"),         // last value wins
      ok({"--strict"}, "", 0, true),
      ok({"--strict", "--strict=false"}, "", 0, false),
      ok({"-strict=T"}, "", 0, true),
      ok({"-int", "0x10"}, "", 16),
      ok({"-int=0o17"}, "", 15),
      ok({"-int=0B101"}, "", 5),
      ok({"-int=017"}, "", 15),
      ok({"-int=0"}, "", 0),
      ok({"-int", "18446744073709551615"}, "", 18446744073709551615ULL),
      ok({"a", "--strict"}, "", 0, false, {"a", "--strict"}),  // flags end at a positional
      ok({"--", "--strict"}, "", 0, false, {"--strict"}),      // "--" ends them, dropped
      ok({"-", "x"}, "", 0, false, {"-", "x"}),                // a lone dash is positional
      ok({"--strict", "list", "-w", "5"}, "", 0, true, {"list", "-w", "5"}),
      bad({"-ds"}, "flag provided but not defined: -ds"),  // one-letter switches don't combine
      bad({"--nosuch=1", "x"}, "flag provided but not defined: -nosuch", {"x"}),
      bad({"-w"}, "flag needs an argument: -w"),
      bad({"---work"}, "bad flag syntax: ---work"),
      bad({"-=x"}, "bad flag syntax: -=x"),
      bad({"--strict=yes"}, "invalid boolean value \"yes\" for -strict: parse error"),
      bad({"--strict="}, "invalid boolean value \"\" for -strict: parse error"),
      bad({"-int", "abc"}, "invalid value \"abc\" for flag -int: parse error"),
      bad({"-int=-5"}, "invalid value \"-5\" for flag -int: parse error"),
      bad({"-int=08"}, "invalid value \"08\" for flag -int: parse error"),
      bad({"-int=0x"}, "invalid value \"0x\" for flag -int: parse error"),
      bad({"--long-break-interval", "18446744073709551616"},
          "invalid value \"18446744073709551616\" for flag -long-break-interval: "
          "value out of range"),
  };
  const std::vector<Flag> flags = testFlags();
  for (const ParseCase& c : cases) {
    // All rows share the same checks, so the trace puts the row's arguments into a failure
    // message.
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ParsedFlags parsed = ParseFlags(flags, c.args);
    // A missing error becomes "", so this also asserts that well-formed rows produce none.
    EXPECT_EQ(parsed.error.value_or(""), c.error);
    EXPECT_EQ(parsed.args, c.rest);
    if (!c.error.empty()) continue;
    EXPECT_EQ(parsed.values[0].text, c.work);
    EXPECT_EQ(parsed.values[1].number, c.interval);
    EXPECT_EQ(parsed.values[2].on, c.strict);
  }
}

// A given flag must change its own value and mark while the others keep their defaults; -d reaches
// disable-notification through its alias.
TEST(FlagTest, DefaultsAndSetMarks) {
  ParsedFlags parsed = ParseFlags(testFlags(), {"--port", "8080", "-d"});
  ASSERT_FALSE(parsed.error);
  EXPECT_EQ(parsed.values[4].text, "7days");
  EXPECT_FALSE(parsed.values[4].set);
  EXPECT_EQ(parsed.values[5].number, 8080u);
  EXPECT_TRUE(parsed.values[5].set);
  EXPECT_TRUE(parsed.values[3].on);
  // Unset flags keep their defaults.
  parsed = ParseFlags(testFlags(), {});
  EXPECT_EQ(parsed.values[5].number, 1111u);
  EXPECT_FALSE(parsed.values[3].on);
}

// --wo also shows that a prefix of a flag name does not match the flag.
TEST(FlagTest, ValuesReadBeforeAnErrorAreKept) {
  ParsedFlags parsed = ParseFlags(testFlags(), {"-w", "5", "--wo"});
  EXPECT_EQ(parsed.error.value_or(""), "flag provided but not defined: -wo");
  EXPECT_EQ(parsed.values[0].text, "5");
}

TEST(FlagTest, QuoteEscapesLikeAGoLiteral) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"abc", "\"abc\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\n\t\x01\x7f", "\"\\n\\t\\x01\\x7f\""},
      {"héllo 日本", "\"héllo 日本\""},  // printable text stays as it is
      {"\xff", "\"\\xff\""},             // invalid UTF-8 byte
      {"\xc2\xa0", "\"\\u00a0\""},       // no-break space is not printable
  };
  for (const Case& c : cases) EXPECT_EQ(Quote(c.in), c.out);
}

}  // namespace
}  // namespace pomly::cli
