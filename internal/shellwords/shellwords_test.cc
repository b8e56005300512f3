/*
 * Pins down how Split cuts a command line into words. A table of inputs with their expected word
 * lists runs through one parameterized test. Plain tests then cover input that ends inside a quote
 * or right after a backslash, where Split must throw an Error with an exact text, code and wrapped
 * form.
 */
#include "internal/shellwords/shellwords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/testing/test_util.h"

namespace pomly::shellwords {
namespace {

struct SplitCase {
  const char* name;
  std::string input;
  std::vector<std::string> want;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SplitCase; a failing parameter then prints as its name.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, GivesWords) {
  const SplitCase& c = GetParam();
  EXPECT_EQ(Split(c.input), c.want) << "input: " << c.input;
}

// The lambda at the end turns each name into part of the test's name, so names must be unique and
// hold only letters, digits and underscores. In AdjacentPartsJoin, pre, 'fix', "mid" and an
// escaped blank touch without a bare separator, so they form one word.
INSTANTIATE_TEST_SUITE_P(
    Quoting, SplitTest,
    ::testing::Values(
        SplitCase{"Empty", "", {}}, SplitCase{"OnlySeparators", " \t\n  ", {}},
        SplitCase{"ProgramAndTwoQuotedArguments",
                  R"(notify-send 'Time is up' "next: a break")",
                  {"notify-send", "Time is up", "next: a break"}},
        SplitCase{"RunsOfMixedSeparators", "a \t b\n\nc ", {"a", "b", "c"}},
        SplitCase{"CarriageReturnIsNotASeparator", "a\rb", {"a\rb"}},
        SplitCase{"EmptyQuotesMakeEmptyWords", R"(a '' "" b)", {"a", "", "", "b"}},
        SplitCase{"AdjacentPartsJoin", R"(pre'fix'"mid"\ end)", {"prefixmid end"}},
        SplitCase{"SingleQuotesAreLiteral", R"('a\b "c" $HOME')", {R"(a\b "c" $HOME)"}},
        SplitCase{"DoubleQuoteEscapes", R"("\" \\ \$ \`")", {R"(" \ $ `)"}},
        SplitCase{"DoubleQuoteKeepsOtherBackslashes", R"("\a\n\'")", {R"(\a\n\')"}},
        SplitCase{"SingleQuoteInsideDoubleQuotes", R"("it's")", {"it's"}},
        SplitCase{"BackslashEscapesOutsideQuotes", R"(\'\"\\\a \ )", {R"('"\a)", " "}},
        SplitCase{"BackslashNewlineJoinsOutsideQuotes", "ab\\\ncd", {"abcd"}},
        SplitCase{"BackslashNewlineJoinsInsideDoubleQuotes", "\"ab\\\ncd\"", {"abcd"}},
        SplitCase{"BackslashNewlineAloneMakesNoWord", "a \\\n b \\\n", {"a", "b"}},
        SplitCase{"BackslashNewlineInsideSingleQuotesIsKept", "'a\\\nb'", {"a\\\nb"}},
        SplitCase{"NoExpansions",
                  "echo $HOME *.txt ~ `date` $(id)",
                  {"echo", "$HOME", "*.txt", "~", "`date`", "$(id)"}},
        SplitCase{"NonAsciiBytesPassThrough", "say 'grüße' 🍅", {"say", "grüße", "🍅"}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

TEST(SplitErrorTest, UnterminatedQuotesAndEscapes) {
  // The quote still open at the end decides the error: a backslash as the last byte inside double
  // quotes reports the quote, not the escape.
  const struct {
    std::string input;
    std::string_view want;
  } cases[] = {
      {"echo 'open", kUnterminatedSingleQuote},
      {"echo \"it's", kUnterminatedDoubleQuote},
      {"say 'a' \"b", kUnterminatedDoubleQuote},
      {"\"ends in a backslash\\", kUnterminatedDoubleQuote},
      {"\"escaped close\\\"", kUnterminatedDoubleQuote},
      {"echo trailing\\", kUnterminatedEscape},
      {"\\", kUnterminatedEscape},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_ERROR(Split(c.input), std::string(c.want));
  }
}

TEST(SplitErrorTest, ErrorsAreInvalidInputAndWrapWithTheirText) {
  try {
    (void)Split("a \"b");
    // Without this, a Split that returned normally would skip the catch block and pass.
    FAIL() << "expected an error";
  } catch (const Error& err) {
    EXPECT_TRUE(IsCode(err, Code::kInvalid));
    Error wrapped = err.Wrap("unable to parse session_cmd option");
    EXPECT_STREQ(wrapped.what(),
                 "unable to parse session_cmd option: Unterminated double-quoted string");
    // Must stop the test on null, since the next line dereferences the cause.
    ASSERT_NE(wrapped.cause(), nullptr);
    EXPECT_STREQ(wrapped.cause()->what(), "Unterminated double-quoted string");
  }
}

}  // namespace
}  // namespace pomly::shellwords
