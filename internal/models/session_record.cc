// The session record scanner: each step checks the next bytes against the
// written form (session_record.md) and moves past them, or gives false.
#include "internal/models/session_record.h"

#include <charconv>
#include <cstring>

#include "internal/errors/error.h"
#include "internal/json/writer.h"
#include "internal/models/tag_list.h"

namespace pomly::models {
namespace {

class RecordScanner {
 public:
  RecordScanner(std::string_view text, timeutil::RFC3339DateMemo& memo)
      : text_(text), memo_(memo) {}

  [[nodiscard]] bool atEnd() const { return pos_ == text_.size(); }
  [[nodiscard]] size_t pos() const { return pos_; }

  // The next bytes are the string literal s. Its length is a constant, so the
  // compiler compares in a few instructions rather than calling memcmp.
  template <size_t N>
  bool literal(const char (&s)[N]) {
    constexpr size_t kLength = N - 1;
    if (text_.size() - pos_ < kLength || std::memcmp(text_.data() + pos_, s, kLength) != 0) {
      return false;
    }
    pos_ += kLength;
    return true;
  }

  // A JSON string in the writer's form; out gets it with its quotes.
  bool string(std::string_view& out) {
    const size_t end = json::ScanQuoted(text_, pos_);
    if (end == std::string_view::npos) return false;
    out = text_.substr(pos_, end - pos_);
    pos_ = end;
    return true;
  }

  // An integer as the writer writes an int64: no leading zeros, no "-0".
  bool integer(int64_t& out) {
    const char* const begin = text_.data() + pos_;
    const char* const end = text_.data() + text_.size();
    const auto [next, ec] = std::from_chars(begin, end, out);
    if (ec != std::errc()) return false;
    const char* const digits = begin + (*begin == '-' ? 1 : 0);
    if (*digits == '0' && (next - digits > 1 || digits != begin)) return false;
    pos_ += static_cast<size_t>(next - begin);
    return true;
  }

  // A time as EncodeTime writes it: a quoted canonical RFC 3339 text.
  bool time(timeutil::WrittenTime& out) {
    if (pos_ >= text_.size() || text_[pos_] != '"') return false;
    const timeutil::RFC3339Reading r = timeutil::ReadRFC3339(text_.substr(pos_ + 1), &memo_);
    const size_t quote = pos_ + 1 + r.size;
    if (!r.problem.empty() || !r.canonical || quote >= text_.size() || text_[quote] != '"') {
      return false;
    }
    out = r.time;
    pos_ = quote + 1;
    return true;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
  timeutil::RFC3339DateMemo& memo_;
};

}  // namespace

bool ScanSessionRecord(std::string_view text, SessionRecordView& view) {
  RecordScanner f(text, view.date_memo);
  view.text = text;
  view.timeline.clear();
  if (!f.literal(R"({"start_time":)") || !f.time(view.start_time) ||
      !f.literal(R"(,"end_time":)") || !f.time(view.end_time) || !f.literal(R"(,"name":)") ||
      !f.string(view.name) || !f.literal(R"(,"tags":)")) {
    return false;
  }
  const size_t tags_from = f.pos();
  if (!f.literal("null")) {
    if (!f.literal("[")) return false;
    if (!f.literal("]")) {
      std::string_view tag;
      do {
        if (!f.string(tag)) return false;
      } while (f.literal(","));
      if (!f.literal("]")) return false;
    }
  }
  view.tags = text.substr(tags_from, f.pos() - tags_from);
  if (!f.literal(R"(,"timeline":)")) return false;
  // An empty timeline is written null, so "[]" is not the written form.
  if (!f.literal("null")) {
    if (!f.literal("[")) return false;
    do {
      StretchView& s = view.timeline.emplace_back();
      if (!f.literal(R"({"start_time":)") || !f.time(s.start_time) ||
          !f.literal(R"(,"end_time":)") || !f.time(s.end_time) || !f.literal("}")) {
        return false;
      }
    } while (f.literal(","));
    if (!f.literal("]")) return false;
  }
  if (!f.literal(R"(,"duration":)") || !f.integer(view.duration) ||
      !f.literal(R"(,"completed":)")) {
    return false;
  }
  if (f.literal("true")) {
    view.completed = true;
  } else if (f.literal("false")) {
    view.completed = false;
  } else {
    return false;
  }
  return f.literal("}") && f.atEnd();
}

void ReadSessionRecord(std::string_view text, SessionRecordView& view,
                       std::deque<std::string>& rewritten) {
  if (ScanSessionRecord(text, view)) return;
  // Not in the written form: the full reader decides (and may throw), and
  // what the writer makes of its result is in the written form.
  const std::string& again = rewritten.emplace_back(EncodeSession(DecodeSession(text)));
  if (!ScanSessionRecord(again, view)) {
    throw Error("session record not in the written form after writing it again", Code::kOther);
  }
}

Session ToSession(const SessionRecordView& view) {
  Session s;
  s.start_time = view.start_time.ToInstant();
  s.end_time = view.end_time.ToInstant();
  s.name = json::UnquoteWritten(view.name);
  s.tags = DecodeWrittenTags(view.tags);
  s.timeline.reserve(view.timeline.size());
  for (const StretchView& t : view.timeline) {
    s.timeline.push_back({t.start_time.ToInstant(), t.end_time.ToInstant()});
  }
  s.duration = timeutil::Duration(view.duration);
  s.completed = view.completed;
  return s;
}

}  // namespace pomly::models
