/*
 * Compares exact outputs, mostly through EscapeAttribute; it runs on AppendAttributeEscaped, so
 * the table exercises both.
 */
#include "stats/html_escape.h"

#include <gtest/gtest.h>

namespace pomly::stats {
namespace {

TEST(HtmlEscapeTest, EscapesWhatAQuotedAttributeValueCannotHold) {
  const struct {
    // A string_view carries its own length, so the row with a NUL keeps all three bytes; built
    // from the bare literal it would end after "a".
    std::string_view in;
    std::string_view out;
  } cases[] = {
      {"", ""},
      {"plain text, 1.5h", "plain text, 1.5h"},
      {"a&b", "a&amp;b"},
      {"<script>", "&lt;script&gt;"},
      {R"(say "hi")", "say &#34;hi&#34;"},
      {"it's", "it&#39;s"},
      {"+ADw-script+AD4-", "&#43;ADw-script&#43;AD4-"},
      {std::string_view("a\0b", 3),
       "a\xEF\xBF\xBD"
       "b"},
      {"&amp;", "&amp;amp;"},  // already-escaped text is text, escaped again
      {"Überstunden 日本", "Überstunden 日本"},
      {R"({"name":"a<b","d":1})", "{&#34;name&#34;:&#34;a&lt;b&#34;,&#34;d&#34;:1}"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeAttribute(c.in), c.out) << c.in;
}

TEST(HtmlEscapeTest, AppendKeepsWhatIsThere) {
  std::string out = "<p title=\"";
  // The quote already in out stays raw: only the text argument is escaped.
  AppendAttributeEscaped(out, "x\"y");
  EXPECT_EQ(out, "<p title=\"x&#34;y");
}

}  // namespace
}  // namespace pomly::stats
