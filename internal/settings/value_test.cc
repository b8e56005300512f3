/*
 * Checks the settings value in both directions: YAML scalars to a kind and its text, integer and
 * boolean readings, then values and texts back to YAML. fromYaml runs its input through yaml-cpp,
 * so the tags FromNode relies on come from the real parser. The writing tests feed their output
 * back through it, which exposes a quoting rule that disagrees with the reader. Table cases print
 * their input on failure.
 */
#include "internal/settings/value.h"

#include <gtest/gtest.h>

#include <limits>

namespace pomly::settings {
namespace {

using std::chrono::minutes;

// The value of key in a one-line YAML document.
Value fromYaml(const std::string& scalar) {
  // The text is pasted in as it stands, so a case must bring its own quotes to be a quoted scalar,
  // and an empty text leaves the key null.
  return Value::FromNode(YAML::Load("k: " + scalar)["k"]);
}

TEST(ValueTest, FileScalarsConvertToTextIntegerAndBoolean) {
  struct Case {
    std::string yaml;  // the value as written in the file
    std::string text;
    int64_t integer;
    bool boolean;
  };
  // Quotes inside an entry belong to the YAML: 45 is an integer and so true, while '45' is a text
  // that still reads as 45 but is false, since AsBool matches texts against fixed words.
  const Case cases[] = {
      // Numbers: decimal text, truncated integer, true unless zero.
      {"45", "45", 45, true},
      {"0", "0", 0, false},
      {"-7", "-7", -7, true},
      {"0x1F", "31", 31, true},
      {"0o17", "15", 15, true},
      {"25.5", "25.5", 25, true},
      {"-2.9", "-2.9", -2, true},
      {"2.0", "2", 2, true},
      {"1e3", "1000", 1000, true},
      {"0.0", "0", 0, false},
      {"1.5e-7", "0.00000015", 0, true},
      {"123.456", "123.456", 123, true},
      {"1e300", std::string("1") + std::string(300, '0'), std::numeric_limits<int64_t>::max(),
       true},
      {".inf", "+Inf", std::numeric_limits<int64_t>::max(), true},
      // Booleans.
      {"true", "true", 1, true},
      {"False", "false", 0, false},
      // Texts: parsed as integers with prefixes, booleans by the fixed words.
      {"1h30m", "1h30m", 0, false},
      {"'45'", "45", 45, false},
      {"\"0x10\"", "0x10", 16, false},
      {"'0b101'", "0b101", 5, false},
      {"'-0o10'", "-0o10", -8, false},
      {"'4.0'", "4.0", 0, false},
      {"' 4'", " 4", 0, false},
      {"'t'", "t", 0, true},
      {"'T'", "T", 0, true},
      {"'1'", "1", 1, true},
      {"'True'", "True", 0, true},
      {"'tRUE'", "tRUE", 0, false},
      {"'0'", "0", 0, false},
      {"yes", "yes", 0, false},
      {"on", "on", 0, false},
      {"'true'", "true", 0, true},
      {"!!str 12", "12", 12, false},
      {"'99999999999999999999'", "99999999999999999999", 0, false},
      // Nothing and structures.
      {"", "", 0, false},
      {"~", "", 0, false},
      {"[1, 2]", "", 0, false},
      {"{a: 1}", "", 0, false},
  };
  for (const Case& c : cases) {
    Value v = fromYaml(c.yaml);
    EXPECT_EQ(v.AsText(), c.text) << c.yaml;
    EXPECT_EQ(v.AsInt(), c.integer) << c.yaml;
    EXPECT_EQ(v.AsBool(), c.boolean) << c.yaml;
  }
}

// Conversions can hide a wrong kind: AsInt gives 12 for both 12 and !!str 12. Hence the separate
// check of kind().
TEST(ValueTest, FileScalarsKeepTheirKind) {
  EXPECT_EQ(fromYaml("").kind(), Value::Kind::kNull);
  EXPECT_EQ(fromYaml("null").kind(), Value::Kind::kNull);
  EXPECT_EQ(fromYaml("'null'").kind(), Value::Kind::kText);
  EXPECT_EQ(fromYaml("TRUE").kind(), Value::Kind::kBool);
  EXPECT_EQ(fromYaml("'true'").kind(), Value::Kind::kText);
  EXPECT_EQ(fromYaml("12").kind(), Value::Kind::kInt);
  EXPECT_EQ(fromYaml("12.").kind(), Value::Kind::kFloat);
  EXPECT_EQ(fromYaml("!!int 12").kind(), Value::Kind::kInt);
  EXPECT_EQ(fromYaml("[x]").kind(), Value::Kind::kComplex);
}

// Plain scalars that read as floats, and near misses that stay texts.
TEST(ValueTest, PlainFloatsFollowTheCoreSchema) {
  for (const char* yaml : {"1.5", "-1.5", "+.5", ".5", "12.", "1e3", "1.E-3", "-.5e+10", "0.0"}) {
    EXPECT_EQ(fromYaml(yaml).kind(), Value::Kind::kFloat) << yaml;
  }
  // Each of these lacks a needed digit or has characters left over: "1e+" has no exponent digits,
  // ".e3" none around the point, "1.5." a second point.
  for (const char* yaml :
       {".", "-.", "+", "1e", "1e+", ".e3", "1.5.", "1..5", "e3", "1.5x", "1 5", "0x1.8"}) {
    EXPECT_EQ(fromYaml(yaml).kind(), Value::Kind::kText) << yaml;
  }
}

TEST(ValueTest, ProgramValuesConvert) {
  EXPECT_EQ(Value(minutes(25)).AsText(), "25m");
  // 25 * 60 seconds * 10^9: the count is in nanoseconds whatever unit the duration had.
  EXPECT_EQ(Value(minutes(25)).AsInt(), 1'500'000'000'000);
  EXPECT_TRUE(Value(minutes(25)).AsBool());
  EXPECT_EQ(Value(int64_t{4}).AsText(), "4");
  // Needs the const char* constructor; without it the literal would convert to bool and AsText
  // would give "true".
  EXPECT_EQ(Value("30m").AsText(), "30m");
  EXPECT_EQ(Value(false).AsText(), "false");
  EXPECT_TRUE(Value().is_null());
}

TEST(ValueTest, ParseIntegerAcceptsDecimalAndPrefixedOnly) {
  struct Case {
    std::string_view text;
    bool ok;
    int64_t want;
  };
  // The limit depends on the sign: magnitude 2^63 passes as -0x8000000000000000 but fails as
  // 9223372036854775808.
  const Case cases[] = {
      {"0", true, 0},
      {"+12", true, 12},
      {"-12", true, -12},
      {"010", true, 10},
      {"0xff", true, 255},
      {"0XFF", true, 255},
      {"0b11", true, 3},
      {"0o777", true, 511},
      {"-0x8000000000000000", true, std::numeric_limits<int64_t>::min()},
      {"9223372036854775807", true, std::numeric_limits<int64_t>::max()},
      {"9223372036854775808", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"0x", false, 0},
      {"0x-1", false, 0},
      {"--1", false, 0},
      {"1_000", false, 0},
      {"12 ", false, 0},
      {"0b102", false, 0},
      {"1.0", false, 0},
  };
  for (const Case& c : cases) {
    // No row expects -999, so a success that forgets to write its result shows up. After a failure
    // got isn't checked.
    int64_t got = -999;
    EXPECT_EQ(ParseInteger(c.text, &got), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(got, c.want) << c.text;
    }
  }
}

TEST(ValueTest, TextsAreWrittenBareOnlyWhenTheyReadBackAsTheSameText) {
  struct Case {
    std::string text;
    std::string yaml;
  };
  // Near misses mark where quoting starts: "30m" is bare but "1:30" isn't, and a double quote
  // inside a text is bare while a leading single quote isn't.
  const Case cases[] = {
      {"", "\"\""},
      {"Pomly on your task", "Pomly on your task"},
      {"bell", "bell"},
      {"30m", "30m"},
      {"/usr/bin/notify-send done", "/usr/bin/notify-send done"},
      {"café ☕", "café ☕"},
      {"it's", "it's"},
      {"true", "\"true\""},
      {"off", "\"off\""},
      {"Yes", "\"Yes\""},
      {"null", "\"null\""},
      {"~", "\"~\""},
      {"45", "\"45\""},
      {"25.5", "\"25.5\""},
      {"0755", "\"0755\""},
      {"1:30", "\"1:30\""},
      {"1_000", "\"1_000\""},
      {"- item", "\"- item\""},
      {"#hash", "\"#hash\""},
      {"a: b", "\"a: b\""},
      {"a #b", "\"a #b\""},
      {"key:", "\"key:\""},
      {" padded", "\" padded\""},
      {"padded ", "\"padded \""},
      {"*alias", "\"*alias\""},
      {"say \"hi\"", "say \"hi\""},
      {"'quoted'", "\"'quoted'\""},
      {"two\nlines", "\"two\\nlines\""},
      {"tab\there", "\"tab\\there\""},
      {"back\\slash \"q\"\n", "\"back\\\\slash \\\"q\\\"\\n\""},
      {"bell\x07", "\"bell\\x07\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QuoteText(c.text), c.yaml) << c.text;
    // Whatever the form, a YAML reader gets the same text back.
    Value back = fromYaml(QuoteText(c.text));
    // The kind has to be checked too: 45 written bare would still give "45" from AsText, so the
    // text alone wouldn't reveal missing quotes.
    EXPECT_EQ(back.kind(), Value::Kind::kText) << c.text;
    EXPECT_EQ(back.AsText(), c.text) << c.text;
  }
}

TEST(ValueTest, EveryKindIsWrittenSoThatItReadsBackAsItself) {
  // Durations stay out of this list because they come back as texts; the 90-minute check below
  // covers only their written form.
  const Value values[] = {Value(true), Value(false),  Value(int64_t{-42}), Value(2.0),
                          Value(25.5), Value("text"), Value(""),           Value("false")};
  for (const Value& v : values) {
    EXPECT_EQ(fromYaml(v.ToYaml()), v) << v.ToYaml();
  }
  // Without the added fraction this would be "2" and read back as an integer.
  EXPECT_EQ(Value(2.0).ToYaml(), "2.0");
  EXPECT_EQ(Value(minutes(90)).ToYaml(), "1h30m");
  EXPECT_EQ(fromYaml("{a: 1, b: [x, 'q']}").ToYaml(), "{a: 1, b: [x, q]}");
}

}  // namespace
}  // namespace pomly::settings
