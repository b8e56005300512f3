#include "internal/json/writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "internal/testing/test_util.h"

namespace pomly::json {
namespace {

std::string quoted(std::string_view s, bool escape_html = true) {
  std::string out;
  AppendQuoted(out, s, escape_html);
  return out;
}

TEST(AppendQuotedTest, EscapesLikeTheStoredForms) {
  struct Case {
    std::string_view in;
    std::string_view html;   // with escape_html
    std::string_view plain;  // without
  };
  const Case cases[] = {
      {"", R"("")", R"("")"},
      {"plain text", R"("plain text")", R"("plain text")"},
      {"say \"hi\"", R"("say \"hi\"")", R"("say \"hi\"")"},
      {"C:\\dir", R"("C:\\dir")", R"("C:\\dir")"},
      {"a\nb\rc\td", R"("a\nb\rc\td")", R"("a\nb\rc\td")"},
      {std::string_view("\0\x01\x08\x0c\x1f", 5), R"("\u0000\u0001\u0008\u000c\u001f")",
       R"("\u0000\u0001\u0008\u000c\u001f")"},
      {"\x7f", "\"\x7f\"", "\"\x7f\""},  // DEL is not a control character here
      {"a<b>&c", R"("a\u003cb\u003e\u0026c")", R"("a<b>&c")"},
      {"/ and '", R"("/ and '")", R"("/ and '")"},
      {"line\u2028para\u2029", R"("line\u2028para\u2029")", R"("line\u2028para\u2029")"},
      {"caf\u00e9 \u65e5\u672c \U0001F552", "\"caf\u00e9 \u65e5\u672c \U0001F552\"",
       "\"caf\u00e9 \u65e5\u672c \U0001F552\""},
      {"\ufffd", "\"\ufffd\"", "\"\ufffd\""},  // a real U+FFFD stays as it is
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quoted(c.in, true), c.html) << "input: " << c.in;
    EXPECT_EQ(quoted(c.in, false), c.plain) << "input: " << c.in;
  }
}

TEST(AppendQuotedTest, ReplacesEachInvalidUtf8Byte) {
  struct Case {
    std::string_view in;
    std::string_view want;
  };
  const Case cases[] = {
      {"a\xff"
       "b",
       R"("a\ufffdb")"},
      {"\xc3", R"("\ufffd")"},                                // truncated two-byte sequence
      {"\xc3(", R"("\ufffd(")"},                              // bad continuation byte
      {"\xc0\xaf", R"("\ufffd\ufffd")"},                      // overlong "/"
      {"\xe0\x80\xaf", R"("\ufffd\ufffd\ufffd")"},            // overlong three-byte form
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},            // a UTF-16 surrogate
      {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},  // above U+10FFFF
      {"\xe2\x82", R"("\ufffd\ufffd")"},                      // cut off at the end
      {"\x80\xe2\x82\xac", "\"\\ufffd\xe2\x82\xac\""},        // stray byte, then a valid euro sign
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quoted(c.in), c.want);
  }
}

// ScanQuoted accepts exactly what AppendQuoted writes: every text the writer
// produces, and none of the other spellings of the same text; UnquoteWritten
// gives back the text of what it accepts.
TEST(ScanQuotedTest, AcceptsTheWrittenFormOnly) {
  const std::string_view texts[] = {
      "",
      "plain",
      "say \"hi\" C:\\dir",
      "a\nb\rc\td",
      std::string_view("\0\x01\x1f\x7f", 4),
      "a<b>&c",
      "line\u2028para\u2029",
      "caf\u00e9 \u65e5\u672c \U0001F552 \ufffd",
  };
  for (std::string_view text : texts) {
    const std::string written = "x:" + quoted(text) + ",";
    EXPECT_EQ(ScanQuoted(written, 2), written.size() - 1) << written;
    // And the text it stands for reads back.
    EXPECT_EQ(UnquoteWritten(quoted(text)), text) << written;
  }
  const std::string_view others[] = {
      R"("\/")",
      R"("\b")",
      R"("\f")",
      R"("\u00e9")",
      R"("\u000a")",
      R"("\u003C")",
      R"("\u0041")",
      R"("\ufffd")",
      R"("\ud83d\udd52")",
      "\"<\"",
      "\"&\"",
      "\"\x01\"",
      "\"\u2028\"",
      "\"\xff\"",
      "\"\xc3\"",
      "\"\xe2\x82\"",
      R"("unterminated)",
      R"("\)",
      R"("\u00)",
      R"("\x41")",
      R"(plain)",
      "",
      // What the writer makes of invalid UTF-8 reads back as U+FFFD, which it
      // writes as it is: not the written form of the text it stands for.
      R"("bad \ufffd")",
  };
  for (std::string_view other : others) {
    EXPECT_EQ(ScanQuoted(other, 0), std::string_view::npos) << other;
  }
  EXPECT_EQ(ScanQuoted(R"("a")", 3), std::string_view::npos);  // past the end
}

TEST(WriterTest, InsertsCommasAcrossNesting) {
  Writer w;
  w.BeginObject();
  w.Key("a");
  w.Int(-1);
  w.Key("b");
  w.BeginArray();
  w.Uint(18446744073709551615u);
  w.BeginObject();
  w.EndObject();
  w.BeginArray();
  w.EndArray();
  w.Null();
  w.EndArray();
  w.Key("c<");
  w.Bool(true);
  w.Key("d");
  w.Raw(R"({"x":[1,2]})");
  w.Key("e");
  w.String("&");
  w.EndObject();
  EXPECT_EQ(w.str(),
            R"({"a":-1,"b":[18446744073709551615,{},[],null],"c\u003c":true,"d":{"x":[1,2]},)"
            R"("e":"\u0026"})");
}

TEST(WriterTest, TakeLeavesTheWriterReadyForANewValue) {
  Writer w(false);
  w.BeginArray();
  w.String("<a>");
  w.EndArray();
  EXPECT_EQ(w.Take(), R"(["<a>"])");
  EXPECT_EQ(w.str(), "");
  w.BeginArray();
  w.Int(1);
  w.EndArray();
  EXPECT_EQ(w.Take(), "[1]");
}

TEST(WriterTest, DoublesUseShortestExactDigits) {
  struct Case {
    double in;
    std::string_view want;
  };
  const Case cases[] = {
      {0, "0"},
      {1, "1"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {642.7, "642.7"},
      {1500, "1500"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {1.5e300, "1.5e+300"},
      {0.000001, "0.000001"},
      {0.0000001, "1e-7"},
      {1.25e-10, "1.25e-10"},
      {-3e-8, "-3e-8"},
  };
  for (const auto& c : cases) {
    Writer w;
    w.Double(c.in);
    EXPECT_EQ(w.str(), c.want) << c.in;
  }
}

TEST(WriterTest, RejectsNonFiniteDoubles) {
  Writer w;
  EXPECT_THROW(w.Double(std::numeric_limits<double>::quiet_NaN()), Error);
  EXPECT_THROW(w.Double(std::numeric_limits<double>::infinity()), Error);
  EXPECT_EQ(w.str(), "");
}

}  // namespace
}  // namespace pomly::json
