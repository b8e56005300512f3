#include "internal/models/session.h"

#include <cstring>

#include "internal/errors/error.h"
#include "internal/text/digits.h"
#include "internal/timeutil/calendar.h"

namespace pomly::models {

void EncodeTime(json::Writer& w, const timeutil::Instant& t) {
  w.String(timeutil::FormatRFC3339Nano(t));
}

timeutil::Instant DecodeTime(json::Value& v) {
  if (json::IsNull(v)) return {};
  const std::string text = json::GetString(v);
  try {
    return timeutil::ParseRFC3339(text);
  } catch (const Error& e) {
    // A time that doesn't read is damage in the stored record.
    throw Error(e.what(), Code::kCorrupt);
  }
}

void Encode(json::Writer& w, const SessionTimeline& t) {
  w.BeginObject();
  w.Key("start_time");
  EncodeTime(w, t.start_time);
  w.Key("end_time");
  EncodeTime(w, t.end_time);
  w.EndObject();
}

void Encode(json::Writer& w, const Session& s) {
  w.BeginObject();
  w.Key("start_time");
  EncodeTime(w, s.start_time);
  w.Key("end_time");
  EncodeTime(w, s.end_time);
  w.Key("name");
  w.String(s.name);
  w.Key("tags");
  if (s.tags) {
    w.BeginArray();
    for (const auto& tag : *s.tags) w.String(tag);
    w.EndArray();
  } else {
    w.Null();
  }
  w.Key("timeline");
  if (s.timeline.empty()) {
    w.Null();
  } else {
    w.BeginArray();
    for (const auto& t : s.timeline) Encode(w, t);
    w.EndArray();
  }
  w.Key("duration");
  w.Int(s.duration.count());
  w.Key("completed");
  w.Bool(s.completed);
  w.EndObject();
}

std::string EncodeSession(const Session& s) {
  json::Writer w;
  Encode(w, s);
  return w.Take();
}

namespace {

SessionTimeline decodeTimeline(json::Value& v) {
  SessionTimeline t;
  json::ForEachMember(v, [&](std::string_view key, json::Value& value) {
    if (key == "start_time") {
      t.start_time = DecodeTime(value);
    } else if (key == "end_time") {
      t.end_time = DecodeTime(value);
    }
  });
  return t;
}

}  // namespace

Session DecodeSession(std::string_view text) {
  Session s;
  json::ParseObject(text, [&](std::string_view key, json::Value& value) {
    if (key == "start_time") {
      s.start_time = DecodeTime(value);
    } else if (key == "end_time") {
      s.end_time = DecodeTime(value);
    } else if (key == "name") {
      s.name = json::GetString(value);
    } else if (key == "tags") {
      s.tags = json::GetStringList(value);
    } else if (key == "timeline") {
      // A repeated member replaces the list read before it.
      s.timeline.clear();
      json::ForEachElement(value, [&](json::Value& e) { s.timeline.push_back(decodeTimeline(e)); });
    } else if (key == "duration") {
      s.duration = timeutil::Duration(json::GetInt(value));
    } else if (key == "completed") {
      s.completed = json::GetBool(value);
    }
  });
  return s;
}

namespace {

// The in-place reading of ScanStoredSession: each step checks the next bytes
// against the written form and moves past them, or gives false.
class StoredForm {
 public:
  explicit StoredForm(std::string_view text) : text_(text) {}

  [[nodiscard]] bool atEnd() const { return pos_ == text_.size(); }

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

  // A JSON string in the writer's form; out (if given) gets it with quotes.
  bool string(std::string_view* out = nullptr) {
    const size_t end = json::ScanQuoted(text_, pos_);
    if (end == std::string_view::npos) return false;
    if (out != nullptr) *out = text_.substr(pos_, end - pos_);
    pos_ = end;
    return true;
  }

  // An integer as the writer writes an int64. Up to 18 digits: every such
  // number fits, and longer ones are left to the full reader's range check.
  bool integer() {
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    const size_t first = pos_;
    while (pos_ < text_.size() && isDigit(text_[pos_])) ++pos_;
    const size_t digits = pos_ - first;
    if (digits == 0 || digits > 18) return false;
    // No leading zeros, and no "-0".
    return text_[first] != '0' || (digits == 1 && (first == 0 || text_[first - 1] != '-'));
  }

  // A time as EncodeTime writes it; out (if given) gets the instant.
  bool time(timeutil::Instant* out = nullptr) {
    const char* p = text_.data() + pos_;
    const char* const end = text_.data() + text_.size();
    // The shortest form: a quote, "YYYY-MM-DDThh:mm:ss", "Z" and a quote.
    if (end - p < 22 || p[0] != '"') return false;
    ++p;
    int century, year, month, day, hour, minute, second;
    if (!text::TwoDigits(p, century) || !text::TwoDigits(p + 2, year) || p[4] != '-' ||
        !text::TwoDigits(p + 5, month) || p[7] != '-' || !text::TwoDigits(p + 8, day) ||
        p[10] != 'T' || !text::TwoDigits(p + 11, hour) || p[13] != ':' ||
        !text::TwoDigits(p + 14, minute) || p[16] != ':' || !text::TwoDigits(p + 17, second)) {
      return false;
    }
    year += century * 100;
    if (month < 1 || month > 12 || day < 1 || day > timeutil::DaysInMonth(year, month) ||
        hour > 23 || minute > 59 || second > 59) {
      return false;
    }
    p += 19;
    int64_t nanos = 0;
    if (*p == '.') {
      // One to nine digits, the last not a zero (those are dropped).
      int width = 0;
      p = text::ScanFraction(p + 1, end, nanos, width);
      if (width == 0 || p[-1] == '0' || (p < end && isDigit(*p))) return false;
    }
    int32_t offset = 0;
    if (p < end && *p == 'Z') {
      ++p;
    } else {
      if (end - p < 6 || (*p != '+' && *p != '-')) return false;
      const bool west = *p == '-';
      int oh, om;
      if (!text::TwoDigits(p + 1, oh) || p[3] != ':' || !text::TwoDigits(p + 4, om)) return false;
      // A zero offset is written "Z"; larger ones don't read back.
      if ((oh == 0 && om == 0) || oh > 23 || om > 59) return false;
      offset = (oh * 60 + om) * 60 * (west ? -1 : 1);
      p += 6;
    }
    if (p >= end || *p != '"') return false;
    pos_ = static_cast<size_t>(p + 1 - text_.data());
    if (out != nullptr) {
      *out = timeutil::Instant::FromCivil(year, month, day, hour, minute, second, nanos,
                                          timeutil::Zone::Fixed(offset));
    }
    return true;
  }

 private:
  static bool isDigit(char c) { return c >= '0' && c <= '9'; }

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

bool ScanStoredSession(std::string_view text, StoredSessionView& view) {
  StoredForm f(text);
  view.has_tags = false;
  view.quoted_tags.clear();
  if (!f.literal(R"({"start_time":)") || !f.time() || !f.literal(R"(,"end_time":)") ||
      !f.time(&view.end_time) || !f.literal(R"(,"name":)") || !f.string() ||
      !f.literal(R"(,"tags":)")) {
    return false;
  }
  if (!f.literal("null")) {
    if (!f.literal("[")) return false;
    view.has_tags = true;
    if (!f.literal("]")) {
      do {
        std::string_view tag;
        if (!f.string(&tag)) return false;
        view.quoted_tags.push_back(tag);
      } while (f.literal(","));
      if (!f.literal("]")) return false;
    }
  }
  if (!f.literal(R"(,"timeline":)")) return false;
  // An empty timeline is written null, so "[]" is not the written form.
  if (!f.literal("null")) {
    if (!f.literal("[")) return false;
    do {
      if (!f.literal(R"({"start_time":)") || !f.time() || !f.literal(R"(,"end_time":)") ||
          !f.time() || !f.literal("}")) {
        return false;
      }
    } while (f.literal(","));
    if (!f.literal("]")) return false;
  }
  return f.literal(R"(,"duration":)") && f.integer() && f.literal(R"(,"completed":)") &&
         (f.literal("true") || f.literal("false")) && f.literal("}") && f.atEnd();
}

}  // namespace pomly::models
