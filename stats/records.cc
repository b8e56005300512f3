// ReadSessions: the sessions of a range, read from the stored records the
// range scan hands over. Those records are in the store's written form, so a
// reader that knows that one form exactly takes them apart in one pass, with
// the local zone's offsets from a cache; anything it doesn't expect (a
// surrogate pair, an unusual year) goes to the full decoder, so the result is
// always what models::DecodeSession gives.
#include <date/date.h>

#include <charconv>
#include <cstring>

#include "stats/calendar.h"
#include "stats/stats.h"

namespace pomly::stats {
namespace {

// Reads one record in the written form; each step gives false on anything
// else, and the caller then falls back to the full decoder.
class RecordReader {
 public:
  RecordReader(std::string_view text, CalendarCache& cal) : text_(text), cal_(cal) {}

  bool Read(models::Session& s) {
    if (!literal(R"({"start_time":)") || !time(s.start_time) || !literal(R"(,"end_time":)") ||
        !time(s.end_time) || !literal(R"(,"name":)") || !string(s.name) ||
        !literal(R"(,"tags":)")) {
      return false;
    }
    if (literal("null")) {
      s.tags.reset();
    } else {
      if (!literal("[")) return false;
      s.tags.emplace();
      if (!literal("]")) {
        do {
          if (!string(s.tags->emplace_back())) return false;
        } while (literal(","));
        if (!literal("]")) return false;
      }
    }
    if (!literal(R"(,"timeline":)")) return false;
    if (!literal("null")) {
      if (!literal("[")) return false;
      do {
        models::SessionTimeline& t = s.timeline.emplace_back();
        if (!literal(R"({"start_time":)") || !time(t.start_time) || !literal(R"(,"end_time":)") ||
            !time(t.end_time) || !literal("}")) {
          return false;
        }
      } while (literal(","));
      if (!literal("]")) return false;
    }
    int64_t duration = 0;
    if (!literal(R"(,"duration":)") || !integer(duration)) return false;
    s.duration = timeutil::Duration(duration);
    if (!literal(R"(,"completed":)")) return false;
    if (literal("true")) {
      s.completed = true;
    } else if (literal("false")) {
      s.completed = false;
    } else {
      return false;
    }
    return literal("}") && pos_ == text_.size();
  }

 private:
  template <size_t N>
  bool literal(const char (&s)[N]) {
    constexpr size_t kLength = N - 1;
    if (text_.size() - pos_ < kLength || std::memcmp(text_.data() + pos_, s, kLength) != 0) {
      return false;
    }
    pos_ += kLength;
    return true;
  }

  // A JSON string. The written form escapes only quotes, backslashes and
  // control characters, "<", ">", "&", U+2028, U+2029 and invalid bytes (as
  // U+FFFD); other texts pass as they are.
  bool string(std::string& out) {
    if (!literal("\"")) return false;
    out.clear();
    size_t from = pos_;
    while (pos_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        out.append(text_.data() + from, pos_ - from);
        ++pos_;
        return true;
      }
      if (c < 0x20) return false;
      if (c != '\\') {
        ++pos_;
        continue;
      }
      out.append(text_.data() + from, pos_ - from);
      if (!escape(out)) return false;
      from = pos_;
    }
    return false;
  }

  // The escape at pos_ (its backslash), appended to out as UTF-8. Surrogate
  // pairs are left to the full decoder.
  bool escape(std::string& out) {
    if (text_.size() - pos_ < 2) return false;
    const char kind = text_[pos_ + 1];
    pos_ += 2;
    switch (kind) {
      case '"':
      case '\\':
      case '/':
        out += kind;
        return true;
      case 'b':
        out += '\b';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'u':
        break;
      default:
        return false;
    }
    if (text_.size() - pos_ < 4) return false;
    unsigned v = 0;
    const auto [ptr, ec] = std::from_chars(text_.data() + pos_, text_.data() + pos_ + 4, v, 16);
    if (ec != std::errc() || ptr != text_.data() + pos_ + 4 || (v >= 0xd800 && v < 0xe000)) {
      return false;
    }
    pos_ += 4;
    if (v < 0x80) {
      out += static_cast<char>(v);
    } else if (v < 0x800) {
      out += static_cast<char>(0xc0 | (v >> 6));
      out += static_cast<char>(0x80 | (v & 0x3f));
    } else {
      out += static_cast<char>(0xe0 | (v >> 12));
      out += static_cast<char>(0x80 | ((v >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (v & 0x3f));
    }
    return true;
  }

  bool integer(int64_t& out) {
    const char* begin = text_.data() + pos_;
    const char* end = text_.data() + text_.size();
    const auto [ptr, ec] = std::from_chars(begin, end, out);
    if (ec != std::errc() || ptr == begin) return false;
    pos_ += static_cast<size_t>(ptr - begin);
    return true;
  }

  bool digits(size_t width, int& out) {
    if (text_.size() - pos_ < width) return false;
    int v = 0;
    for (size_t i = 0; i < width; ++i) {
      const char c = text_[pos_ + i];
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    pos_ += width;
    out = v;
    return true;
  }

  // "YYYY-MM-DDThh:mm:ss[.f]" and "Z" or "+hh:mm", quoted; read as
  // timeutil::ParseRFC3339 reads it: "Z" is UTC, an offset that the local
  // zone has at that instant is the local zone, any other a fixed offset.
  bool time(timeutil::Instant& out) {
    int year, month, day, hour, minute, second;
    if (!literal("\"") || !digits(4, year) || !literal("-") || !digits(2, month) || !literal("-") ||
        !digits(2, day) || !literal("T") || !digits(2, hour) || !literal(":") ||
        !digits(2, minute) || !literal(":") || !digits(2, second)) {
      return false;
    }
    int64_t nanos = 0;
    if (literal(".")) {
      int n = 0;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9' && n < 9) {
        nanos = nanos * 10 + (text_[pos_++] - '0');
        ++n;
      }
      if (n == 0) return false;
      for (; n < 9; ++n) nanos *= 10;
    }
    bool utc = false;
    int offset = 0;
    if (literal("Z")) {
      utc = true;
    } else {
      const bool minus = literal("-");
      if (!minus && !literal("+")) return false;
      int oh, om;
      if (!digits(2, oh) || !literal(":") || !digits(2, om) || oh > 23 || om > 59) return false;
      offset = (oh * 60 + om) * 60 * (minus ? -1 : 1);
    }
    if (!literal("\"")) return false;
    const date::year_month_day ymd{date::year{year}, date::month{static_cast<unsigned>(month)},
                                   date::day{static_cast<unsigned>(day)}};
    if (!ymd.ok() || hour > 23 || minute > 59 || second > 59) return false;
    const int64_t days = date::sys_days{ymd}.time_since_epoch().count();
    const int64_t unix = days * 86'400 + hour * 3600 + minute * 60 + second - offset;
    timeutil::Zone zone = timeutil::Zone::UTC();
    if (!utc) {
      zone = cal_.OffsetAt(timeutil::Zone::Local(), unix) == offset ? timeutil::Zone::Local()
                                                                    : timeutil::Zone::Fixed(offset);
    }
    out = timeutil::Instant::FromUnix(unix, nanos, zone);
    return true;
  }

  std::string_view text_;
  size_t pos_ = 0;
  CalendarCache& cal_;
};

}  // namespace

std::vector<models::Session> ReadSessions(store::DB& db, const config::FilterConfig& filter) {
  std::vector<models::Session> out;
  CalendarCache cal;
  const std::span<const std::string> tags =
      filter.tags ? std::span<const std::string>(*filter.tags) : std::span<const std::string>();
  db.ForEachSessionRecord(filter.start_time, filter.end_time, tags, [&](std::string_view record) {
    models::Session& s = out.emplace_back();
    if (!RecordReader(record, cal).Read(s)) s = models::DecodeSession(record);
  });
  return out;
}

}  // namespace pomly::stats
