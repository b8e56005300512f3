// A session's tags, and the one rule for reading and matching them: how a
// comma-separated text typed by the user (the --tag flag, the page's query)
// becomes a list, and which sessions a list of wanted tags selects.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pomly::models {

// A session's tags; nullopt ("no list", stored as null) is kept apart from an
// empty list (stored as []).
using TagList = std::optional<std::vector<std::string>>;

// What ParseTags does with the white space around each tag.
enum class TagSpaces {
  kKeep,  // pieces as typed: blanks and empty pieces stay (the session filter)
  kTrim,  // ASCII white space around each piece dropped (text::TrimSpace; the timer's tags)
};

// The tags of a comma-separated text: split at every ",", so "a,,b" has an
// empty tag and "a," ends with one. An empty text gives no list.
[[nodiscard]] TagList ParseTags(std::string_view text, TagSpaces spaces);

// The list that a stored tag list in the writer's form stands for: "null" or
// an array of strings exactly as EncodeSession writes it (the session record
// scanner hands out only such texts).
[[nodiscard]] TagList DecodeWrittenTags(std::string_view written);

// The tag filter of the session range scan: a session passes when its tags
// include at least one of the wanted ones, compared as exact texts; every
// session passes when none is wanted. Matches reads a record's tags in their
// written form, without decoding them.
class TagFilter {
 public:
  explicit TagFilter(std::span<const std::string> wanted);

  [[nodiscard]] bool SelectsAll() const { return !filtering_; }
  // Whether the tags written as `written` (as for DecodeWrittenTags) pass.
  [[nodiscard]] bool Matches(std::string_view written) const;

 private:
  bool filtering_ = false;
  // The wanted tags as the writer quotes them. A stored tag is equal to a
  // wanted one exactly when their quoted forms are; a wanted tag that isn't
  // valid UTF-8 can equal none (stored texts read as valid UTF-8), so it is
  // left out.
  std::vector<std::string> quoted_;
};

}  // namespace pomly::models
