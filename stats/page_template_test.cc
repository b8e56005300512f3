/*
 * Tests the template through its public calls, Parse, Names and Execute. They check that values
 * are escaped, that other HTML passes through unchanged, and that misplaced or malformed
 * placeholders are refused with the exact message. The last test parses the embedded page itself
 * and so ties the file to the names it is expected to use.
 */
#include "stats/page_template.h"

#include <gtest/gtest.h>

#include "internal/static/static_files.h"
#include "internal/testing/test_util.h"

namespace pomly::stats {
namespace {

// Covers both kinds of quotes, blanks inside the braces, two placeholders in one value and a name
// used twice, which Names lists twice. Even "+" is escaped, to "&#43;".
TEST(PageTemplateTest, FillsPlaceholdersEscapedForTheAttribute) {
  const auto t = PageTemplate::Parse(
      "t",
      "<!DOCTYPE html>\n<body id=\"body\" data-stats=\"{{.Stats}}\">"
      "<input data-a='{{ .Start }}' data-b=\"[{{.Start}}|{{.End}}]\" readonly></body>");
  EXPECT_EQ(t.Names(), (std::vector<std::string>{"Stats", "Start", "Start", "End"}));
  EXPECT_EQ(
      t.Execute({{"Stats", R"({"tags":[{"name":"<a> & 'b'"}]})"}, {"Start", "x"}, {"End", "y+z"}}),
      "<!DOCTYPE html>\n<body id=\"body\" data-stats=\"{&#34;tags&#34;:[{&#34;name&#34;:"
      "&#34;&lt;a&gt; &amp; &#39;b&#39;&#34;}]}\">"
      "<input data-a='x' data-b=\"[x|y&#43;z]\" readonly></body>");
}

TEST(PageTemplateTest, TextWithoutPlaceholdersIsCopiedAsItIs) {
  // Single braces are ordinary text, and the "<" in the script must not be taken for a tag.
  const std::string html =
      "<p>a > b & {c}</p><!-- {x} --><script>if (a < b) {}</script><style>p{}</style>";
  EXPECT_EQ(PageTemplate::Parse("t", html).Execute({}), html);
}

TEST(PageTemplateTest, RefusesPlaceholdersOutsideAQuotedOrdinaryAttributeValue) {
  // The messages are compared with their line number: two line breaks before the placeholder give
  // t:3. SRC is reported as src because the parser lowers attribute names.
  const struct {
    std::string_view text;
    std::string_view error;
  } cases[] = {
      {"<p>{{.X}}</p>", "template: t:1: a placeholder must stand in a quoted attribute value"},
      {"<p\n>\n{{.X}}", "template: t:3: a placeholder must stand in a quoted attribute value"},
      {"<p a={{.X}}>", "template: t:1: a placeholder must stand in a quoted attribute value"},
      {"<p {{.X}}=\"1\">", "template: t:1: a placeholder must stand in a quoted attribute value"},
      {"<!-- {{.X}} -->", "template: t:1: a placeholder must stand in a quoted attribute value"},
      {"<script>var s = \"{{.X}}\";</script>",
       "template: t:1: a placeholder must stand in a quoted attribute value"},
      {"<a href=\"{{.X}}\">",
       "template: t:1: a placeholder can't stand in the URL, script or "
       "style attribute href"},
      {"<img SRC=\"{{.X}}\">",
       "template: t:1: a placeholder can't stand in the URL, script or "
       "style attribute src"},
      {"<p onclick=\"{{.X}}\">",
       "template: t:1: a placeholder can't stand in the URL, script "
       "or style attribute onclick"},
      {"<p style=\"{{.X}}\">",
       "template: t:1: a placeholder can't stand in the URL, script or "
       "style attribute style"},
      {"<p a=\"{{X}}\">", "template: t:1: a placeholder must read {{.Name}}"},
      {"<p a=\"{{.X\">", "template: t:1: a placeholder must read {{.Name}}"},
      {"<p a=\"{{.a.b}}\">", "template: t:1: a placeholder must read {{.Name}}"},
      {"<p a=\"{{.X}}", "template: t:1: an unclosed attribute value"},
      {"<script>", "template: t:1: an unclosed <script>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_ERROR(PageTemplate::Parse("t", c.text), c.error);
  }
}

// A surplus value such as Other is ignored; only a name the template uses and can't find is an
// error.
TEST(PageTemplateTest, MissingValueIsAnError) {
  const auto t = PageTemplate::Parse("index.html", "<p a=\"{{.Stats}}\">");
  EXPECT_ERROR(t.Execute({{"Other", ""}}), "template: index.html: no value for .Stats");
}

TEST(PageTemplateTest, TheEmbeddedPageUsesItsThreeValues) {
  const auto bytes = static_files::Read("web/index.html");
  // Ends the test here on failure, since bytes is dereferenced next.
  ASSERT_TRUE(bytes);
  const auto t = PageTemplate::Parse("index.html",
                                     {reinterpret_cast<const char*>(bytes->data()), bytes->size()});
  // Page::index supplies values under these names. A placeholder renamed in the page alone would
  // make Execute throw on each request.
  EXPECT_EQ(t.Names(), (std::vector<std::string>{"Stats", "StartTime", "EndTime"}));
}

}  // namespace
}  // namespace pomly::stats
