#include "internal/text/text.h"

#include <gtest/gtest.h>

#include <string>

namespace pomly::text {
namespace {

TEST(TextTest, TrimSpaceRemovesAsciiWhiteSpaceOnBothSidesOnly) {
  const struct {
    std::string_view in, out;
  } cases[] = {
      {"", ""},
      {" \t\r\n\v\f", ""},
      {"  25 \n", "25"},
      {"a b", "a b"},
      {"\ta\tb\t", "a\tb"},
      {"\u00a0x\u00a0", "\u00a0x\u00a0"},  // no-break space is not ASCII white space
  };
  for (const auto& c : cases) EXPECT_EQ(TrimSpace(c.in), c.out) << '"' << c.in << '"';
}

// Each trim takes away its own white space and nothing inside the text.
TEST(TextTest, TrimsOfOtherWhiteSpace) {
  const struct {
    std::string_view in, http, unicode;
  } cases[] = {
      {" \t a b \t ", "a b", "a b"},
      {"\r\n1-2\v", "\r\n1-2\v", "1-2"},
      {"\u00a0\u3000today\u2028\u0085", "\u00a0\u3000today\u2028\u0085", "today"},
      {"\u00a0x\u00a0y\u00a0", "\u00a0x\u00a0y\u00a0", "x\u00a0y"},
      {" \t", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Trim(c.in, " \t"), c.http) << '"' << c.in << '"';
    EXPECT_EQ(TrimUnicodeSpace(c.in), c.unicode) << '"' << c.in << '"';
  }
}

TEST(TextTest, DecodeUtf8AcceptsWellFormedSequencesOnly) {
  const struct {
    std::string in;
    char32_t code;
    size_t size;
  } cases[] = {
      {"A", 'A', 1},
      {"\xC3\xA9", 0xE9, 2},             // é
      {"\xE2\x80\xA8", 0x2028, 3},       // line separator
      {"\xF0\x9F\x8D\x85", 0x1F345, 4},  // tomato
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"\x80", 0, 0},              // continuation byte alone
      {"\xC0\xAF", 0, 0},          // overlong '/'
      {"\xE0\x80\xAF", 0, 0},      // overlong, three bytes
      {"\xED\xA0\x80", 0, 0},      // a surrogate
      {"\xF4\x90\x80\x80", 0, 0},  // above U+10FFFF
      {"\xE2\x80", 0, 0},          // cut short
      {"\xC3(", 0, 0},             // bad continuation
  };
  for (const auto& c : cases) {
    const Rune r = DecodeUtf8(c.in);
    EXPECT_EQ(r.size, c.size) << c.in;
    if (c.size != 0) {
      EXPECT_EQ(r.code, c.code) << c.in;
    }
  }
}

}  // namespace
}  // namespace pomly::text
