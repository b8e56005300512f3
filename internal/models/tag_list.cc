/*
 * Splits typed tag text into lists, and reads or matches stored tag lists in their written form.
 * Decoding and filtering share one walk over the quoted tags; decoding unquotes each, while the
 * filter quotes its wanted tags once and then compares bytes.
 */
#include "internal/models/tag_list.h"

#include <algorithm>

#include "internal/json/writer.h"
#include "internal/text/text.h"

namespace pomly::models {
namespace {

bool validUtf8(std::string_view s) {
  while (!s.empty()) {
    const size_t n = text::DecodeUtf8(s).size;
    if (n == 0) return false;
    s.remove_prefix(n);
  }
  return true;
}

// Calls fn with each tag of a written list, quotes included.
template <typename Fn>
void forEachWrittenTag(std::string_view written, Fn&& fn) {
  // "null" yields no tags here, so DecodeWrittenTags must tell it from "[]" itself.
  if (written.size() < 2 || written.front() != '[') return;
  size_t pos = 1;
  while (pos < written.size() && written[pos] == '"') {
    const size_t end = json::ScanQuoted(written, pos);
    if (end == std::string_view::npos) return;
    if (fn(written.substr(pos, end - pos))) return;
    // For ["a","b"] the ends are 4 and 8, so pos becomes 5 and then 9, the size, which stops the
    // loop.
    pos = end + 1;  // past the "," or the closing "]"
  }
}

}  // namespace

TagList ParseTags(std::string_view text, TagSpaces spaces) {
  if (text.empty()) return std::nullopt;
  std::vector<std::string> tags;
  for (;;) {
    const size_t comma = text.find(',');
    const std::string_view piece = text.substr(0, comma);
    tags.emplace_back(spaces == TagSpaces::kTrim ? text::TrimSpace(piece) : piece);
    if (comma == std::string_view::npos) return tags;
    text.remove_prefix(comma + 1);
  }
}

TagList DecodeWrittenTags(std::string_view written) {
  if (written == "null") return std::nullopt;
  std::vector<std::string> tags;
  forEachWrittenTag(written, [&](std::string_view quoted) {
    tags.push_back(json::UnquoteWritten(quoted));
    return false;
  });
  return tags;
}

// Taken from wanted, not quoted_: if the only wanted tag is invalid UTF-8, quoted_ stays empty and
// the filter must pass nothing, not everything.
TagFilter::TagFilter(std::span<const std::string> wanted) : filtering_(!wanted.empty()) {
  for (const std::string& tag : wanted) {
    if (validUtf8(tag)) json::AppendQuoted(quoted_.emplace_back(), tag);
  }
}

bool TagFilter::Matches(std::string_view written) const {
  if (!filtering_) return true;
  bool found = false;
  forEachWrittenTag(written, [&](std::string_view quoted) {
    found = std::find(quoted_.begin(), quoted_.end(), quoted) != quoted_.end();
    return found;
  });
  return found;
}

}  // namespace pomly::models
