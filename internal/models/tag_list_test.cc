#include "internal/models/tag_list.h"

#include <gtest/gtest.h>

#include "internal/json/writer.h"

namespace pomly::models {
namespace {

using Tags = std::vector<std::string>;

TEST(TagListTest, ParseSplitsAtEveryCommaAndTrimsOnlyWhenAsked) {
  struct Case {
    std::string_view text;
    TagList keep, trim;
  };
  const Case cases[] = {
      {"", std::nullopt, std::nullopt},
      {"work", Tags{"work"}, Tags{"work"}},
      {" a , b\t,c", Tags{" a ", " b\t", "c"}, Tags{"a", "b", "c"}},
      {"a,,b,", Tags{"a", "", "b", ""}, Tags{"a", "", "b", ""}},
      {",", Tags{"", ""}, Tags{"", ""}},
      {" ", Tags{" "}, Tags{""}},
      // Only ASCII white space is trimmed.
      {"\u00a0x\u00a0", Tags{"\u00a0x\u00a0"}, Tags{"\u00a0x\u00a0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseTags(c.text, TagSpaces::kKeep), c.keep);
    EXPECT_EQ(ParseTags(c.text, TagSpaces::kTrim), c.trim);
  }
}

std::string written(const TagList& tags) {
  if (!tags) return "null";
  std::string out = "[";
  for (const std::string& tag : *tags) {
    if (out.size() > 1) out += ',';
    json::AppendQuoted(out, tag);
  }
  return out + "]";
}

TEST(TagListTest, DecodeWrittenTagsReadsWhatTheWriterWrites) {
  const TagList lists[] = {std::nullopt, Tags{}, Tags{""}, Tags{"a<b> & c", "q\"\\", "\t\x01"},
                           Tags{"caf\u00e9", "\u2028\u2029", "\U0001F552"}};
  for (const TagList& tags : lists) {
    SCOPED_TRACE(written(tags));
    EXPECT_EQ(DecodeWrittenTags(written(tags)), tags);
  }
}

// The filter compares exact texts, whatever escaping the stored form needs;
// no wanted tag selects every session, and a session without a list passes
// only then.
TEST(TagListTest, FilterSelectsSessionsWithAnyWantedTag) {
  struct Case {
    Tags wanted;
    TagList tags;
    bool passes;
  };
  const Case cases[] = {
      {{}, std::nullopt, true},
      {{}, Tags{"x"}, true},
      {{"a"}, std::nullopt, false},
      {{"a"}, Tags{}, false},
      {{"a"}, Tags{"b", "a"}, true},
      {{"a", "b"}, Tags{"c", "b"}, true},
      {{"a"}, Tags{"A", "a "}, false},
      {{""}, Tags{"x", ""}, true},
      {{"r&d"}, Tags{"r&d"}, true},
      {{"q\"\\"}, Tags{"q\"\\"}, true},
      {{"caf\u00e9"}, Tags{"caf"}, false},
      // Stored texts are valid UTF-8 (bad bytes read as U+FFFD): a wanted
      // tag with a bad byte equals none of them.
      {{"\xff"}, Tags{"\ufffd"}, false},
      {{"\xff", "\ufffd"}, Tags{"\ufffd"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(written(c.wanted) + " in " + written(c.tags));
    const TagFilter filter(c.wanted);
    EXPECT_EQ(filter.SelectsAll(), c.wanted.empty());
    EXPECT_EQ(filter.Matches(written(c.tags)), c.passes);
  }
}

}  // namespace
}  // namespace pomly::models
