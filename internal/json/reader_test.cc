/*
 * Runs the JSON reader over small documents and checks what its callbacks receive or which error
 * comes out. A parse call walks the text once and hands over a Value for each member or element;
 * the callback reads it with a getter or leaves it to be skipped, which still checks its syntax. A
 * Value can be read only once, so callbacks pick the getter by key. Results are copied into
 * captured locals or checked inside the callback.
 */
#include "internal/json/reader.h"

#include <gtest/gtest.h>

#include <map>

#include "internal/json/writer.h"
#include "internal/testing/test_util.h"

namespace pomly::json {
namespace {

// Reads every member of text as a raw value text, in document order.
std::vector<std::pair<std::string, std::string>> members(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  // key is a view of a buffer that the walk refills for the next member, so the pair has to hold
  // its own copy.
  ParseObject(text, [&](std::string_view key, Value& v) { out.emplace_back(key, GetRaw(v)); });
  return out;
}

TEST(ReaderTest, ReadsTypedMembersInAnyOrderWithBlanks) {
  std::string s;
  int64_t i = 0;
  uint64_t u = 0;
  double d = 0;
  bool b = false;
  std::optional<std::vector<std::string>> list;
  // The members hit the edges of their getters: u is 2^64-1, which no int64_t holds, and -2.5e1
  // has a fraction and an exponent, which only GetDouble accepts. No branch matches "unknown", so
  // its nested value is skipped and the walk must resume at "d".
  ParseObject(
      " {\n \"list\" : [ \"x\" , \"\\u003cy\\u003e\" ],\t\"b\":true, \"unknown\": {\"deep\": [1, "
      "{\"k\": null}]}, \"d\": -2.5e1, \"u\": 18446744073709551615, \"i\": -42, \"s\": "
      "\"\\u00e9\\n\\\"\" } ",
      [&](std::string_view key, Value& v) {
        if (key == "s") s = GetString(v);
        if (key == "i") i = GetInt(v);
        if (key == "u") u = GetUint(v);
        if (key == "d") d = GetDouble(v);
        if (key == "b") b = GetBool(v);
        if (key == "list") list = GetStringList(v);
      });
  EXPECT_EQ(s, "\u00e9\n\"");
  EXPECT_EQ(i, -42);
  EXPECT_EQ(u, 18446744073709551615u);
  EXPECT_EQ(d, -25);
  EXPECT_TRUE(b);
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(*list, (std::vector<std::string>{"x", "<y>"}));
}

TEST(ReaderTest, NullReadsAsTheEmptyValue) {
  std::map<std::string, std::string> seen;
  ParseObject(R"({"s":null,"i":null,"b":null,"list":null,"obj":null,"empty":[]})",
              [&](std::string_view key, Value& v) {
                if (key == "s") {
                  EXPECT_EQ(GetString(v), "");
                }
                if (key == "i") {
                  EXPECT_EQ(GetInt(v), 0);
                }
                if (key == "b") {
                  EXPECT_FALSE(GetBool(v));
                }
                if (key == "list") {
                  EXPECT_FALSE(GetStringList(v).has_value());
                }
                if (key == "empty") {
                  auto list = GetStringList(v);
                  // A failed ASSERT returns only from this lambda, which keeps list from being
                  // dereferenced; the parse itself goes on.
                  ASSERT_TRUE(list.has_value());
                  EXPECT_TRUE(list->empty());
                }
                if (key == "obj") {
                  // Indexing the map inserts the key, so a single unexpected call would leave seen
                  // non-empty.
                  ForEachMember(v, [&](std::string_view k, Value&) { seen[std::string(k)]; });
                }
              });
  EXPECT_TRUE(seen.empty());
  // A document that is just null is an object without members.
  EXPECT_TRUE(members("null").empty());
}

TEST(ReaderTest, NestedParsingFromInsideACallback) {
  std::vector<std::string> inner;
  ParseObject(R"({"raw":"{\"a\":1}","after":2})", [&](std::string_view key, Value& v) {
    if (key == "raw") {
      // The nested parse works through pointers into text, so text must outlive that call. It has
      // a cursor of its own, which leaves the outer position in place for "after".
      const std::string text = GetString(v);
      ParseObject(text, [&](std::string_view k, Value& iv) {
        inner.push_back(std::string(k) + "=" + std::to_string(GetInt(iv)));
      });
    } else {
      inner.push_back(std::string(key) + "=" + std::to_string(GetInt(v)));
    }
  });
  EXPECT_EQ(inner, (std::vector<std::string>{"a=1", "after=2"}));
}

TEST(ReaderTest, RawGivesTheEncodedValue) {
  // The blanks around 12 are dropped while those inside the object stay. The string keeps its
  // quotes and backslash, and null comes back as text because GetRaw doesn't treat it as empty.
  EXPECT_EQ(members(R"({"o": {"a": [1, 2]}, "n": 12 , "s":"x\"y", "z": null})"),
            (std::vector<std::pair<std::string, std::string>>{
                {"o", R"({"a": [1, 2]})"}, {"n", "12"}, {"s", R"("x\"y")"}, {"z", "null"}}));
}

// Texts that are not well-formed UTF-8, or escapes that name half of a
// surrogate pair, read as U+FFFD in their place (one for each byte that
// doesn't start a well-formed sequence), as other readers of these records
// do; one damaged text doesn't make the record unreadable.
TEST(ReaderTest, MalformedTextReadsAsReplacementCharacters) {
  const std::string r = "\uFFFD";
  // The first literal is split because b is a hex digit and would otherwise join the \xff escape.
  // In the sequence cut short, e2 needs two continuation bytes but x follows 82, so the reader
  // replaces e2, moves one byte, replaces 82 and then takes x as it is. The whole pair d83d, de00
  // gives 0x10000 + (0x3d << 10) + 0x200 = 0x1F600.
  const struct {
    std::string_view json;
    std::string want;
  } cases[] = {
      {"\"a\xff"
       "b\"",
       "a" + r + "b"},
      {"\"\xe2\x82x\"", r + r + "x"},           // a sequence cut short
      {"\"\xed\xa0\x80\"", r + r + r},          // a surrogate encoded in UTF-8
      {"\"\xc0\xaf\"", r + r},                  // an overlong form
      {"\"\xf4\x90\x80\x80\"", r + r + r + r},  // past U+10FFFF
      {"\"\xe2\x82\xac\"", "\u20ac"},           // well formed: kept
      {R"("\ud800")", r},                       // a high half alone
      {R"("\ud800x")", r + "x"},
      {R"("\udc00\ud800")", r + r},                   // a low half alone, then a high one
      {R"("\ud800\u0041")", r + "A"},                 // a high half before a non-surrogate
      {R"("\ud800\ud83d\ude00")", r + "\U0001F600"},  // a high half before a whole pair
      {R"("\ud83d\ude00")", "\U0001F600"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    std::string got;
    std::vector<std::string> keys;
    // The same literal serves as the value of "s" and as the second key, so one document covers
    // both uses.
    const std::string doc = "{\"s\":" + std::string(c.json) + "," + std::string(c.json) + ":1}";
    ParseObject(doc, [&](std::string_view key, Value& v) {
      keys.emplace_back(key);
      if (key == "s") got = GetString(v);
    });
    EXPECT_EQ(got, c.want);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[1], c.want);  // keys too
  }
}

TEST(ReaderTest, ErrorsNameTheMemberAndTheProblem) {
  struct Case {
    std::string_view text;
    std::string_view want;
  };
  // Prefixes are added as the exception passes outwards, so the member comes before the element. A
  // wrong root type has no prefix, as no member has been reached. In the last case the string
  // opens at offset 5 and the hex digits start at 8; the third one is the quote at 10.
  const Case cases[] = {
      {R"({"b":"yes"})", R"(member "b": expected a boolean, found a string)"},
      {R"({"i":1.5})", R"(member "i": expected an integer, found a number)"},
      {R"({"s":1})", R"(member "s": expected a string, found a number)"},
      {R"({"list":["a",2]})", R"(member "list": element 1: expected a string, found a number)"},
      {R"({"list":{}})", R"(member "list": expected an array, found an object)"},
      {R"({"obj":[1]})", R"(member "obj": expected an object, found an array)"},
      {R"([1,2])", "expected an object, found an array"},
      {R"("text")", "expected an object, found a string"},
      {R"({"i":1} {})", "invalid JSON: content after the value at offset 8"},
      {R"({"c":[1,}]})", R"(member "c": invalid JSON: unexpected character '}' at offset 8)"},
      {R"({"a":"\ud8"})", R"(member "a": invalid JSON: invalid escape at offset 10)"},
  };
  for (const auto& c : cases) {
    // "c" and "a" have no branch here, so their errors arise while the unread value is skipped.
    EXPECT_ERROR(ParseObject(c.text,
                             [](std::string_view key, Value& v) {
                               if (key == "b") (void)GetBool(v);
                               if (key == "i") (void)GetInt(v);
                               if (key == "s") (void)GetString(v);
                               if (key == "list") (void)GetStringList(v);
                               if (key == "obj") ForEachMember(v, [](auto, Value&) {});
                             }),
                 c.want);
  }
}

TEST(ReaderTest, ParseArrayReadsTopLevelElementsAndNamesTheFailingOne) {
  std::vector<std::string> seen;
  ParseArray(" [1, {\"a\":2}, \"x\"] \n", [&](Value& v) { seen.push_back(GetRaw(v)); });
  EXPECT_EQ(seen, (std::vector<std::string>{"1", R"({"a":2})", R"("x")"}));
  ParseArray("null", [&](Value&) { ADD_FAILURE() << "null has no elements"; });

  const auto ints = [](Value& v) { (void)GetInt(v); };
  EXPECT_ERROR(ParseArray("[1,\"two\"]", ints), "element 1: expected an integer, found a string");
  // The input ends after element 1 has been read, while the walk looks for a comma or bracket, so
  // the message names no element.
  EXPECT_ERROR(ParseArray("[1,2", ints), "invalid JSON: unexpected end of input at offset 4");
  EXPECT_ERROR(ParseArray("{}", ints), "expected an array, found an object");
  EXPECT_ERROR(ParseArray("[1] [2]", ints), "invalid JSON: content after the value at offset 4");
}

TEST(ReaderTest, MalformedInputIsACorruptError) {
  const std::string_view cases[] = {
      "",
      "{",
      R"({"a":1)",
      R"({"a" 1})",
      R"({"a":1,})",
      R"({"a":tru})",
      R"({"i":99999999999999999999})",
      R"({"a":01})",
      R"({"a":1.})",
      R"({"a":"\x"})",
      "{\"a\":\"\t\"}",
      "{\"a\":\"\xed\xa0\x80\"}",
  };
  for (std::string_view text : cases) {
    try {
      // 99999999999999999999 is valid JSON but exceeds int64_t, and that too must carry kCorrupt.
      // In 01 the number ends after the 0, and the 1 fails where a comma or brace is due.
      ParseObject(text, [](std::string_view, Value& v) { (void)GetInt(v); });
      ADD_FAILURE() << "no error for " << text;
    } catch (const Error& e) {
      EXPECT_EQ(e.code(), Code::kCorrupt) << text;
    }
  }
}

TEST(ReaderTest, DeepNestingIsRefusedNotFollowed) {
  // The object takes depth 1 and the first bracket, at offset 5, depth 2. The 512th bracket, at
  // offset 516, would make depth 513, one over the limit, and is refused before it is consumed.
  const std::string deep = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  EXPECT_ERROR(ParseObject(deep, [](std::string_view, Value&) {}),
               "member \"a\": invalid JSON: nesting too deep at offset 516");
  const std::string fine = "{\"a\":" + std::string(100, '[') + std::string(100, ']') + "}";
  ParseObject(fine, [](std::string_view, Value&) {});
}

TEST(ReaderTest, ReadsBackWhatTheWriterWrites) {
  // The reader rejects raw bytes below 0x20 and ends a string at a bare quote, so this text
  // survives only if the writer escapes them.
  const std::string nasty = "<&>\u2028\x01\"\\\t\U0001F552";
  Writer w;
  w.BeginObject();
  w.Key(nasty);
  w.String(nasty);
  w.EndObject();
  std::string key, value;
  ParseObject(w.str(), [&](std::string_view k, Value& v) {
    key = k;
    value = GetString(v);
  });
  EXPECT_EQ(key, nasty);
  EXPECT_EQ(value, nasty);
}

}  // namespace
}  // namespace pomly::json
