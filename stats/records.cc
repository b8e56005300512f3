// Reading the sessions of a range from the stored records the range scan
// hands over (ReadSessions, ForEachStoredSession). Those records are in the
// store's written form, so a reader that knows that one form exactly takes
// them apart in one pass, with the local zone's offsets from a cache; anything
// it doesn't expect (a surrogate pair, an unusual year) goes to the full
// decoder, so the result is always what models::DecodeSession gives.
#include <date/date.h>

#include <charconv>
#include <cstring>
#include <unordered_map>

#include "internal/json/writer.h"
#include "internal/text/digits.h"
#include "stats/calendar.h"
#include "stats/stats.h"
#include "stats/stored_sessions.h"
#include "store/keys.h"
#include "store/range_scan.h"

namespace pomly::stats {
namespace {

// What reading one record leaves for the next: the local zone's offsets and
// the last date read (records of one day repeat it, as do a record's own
// times) with its day number.
struct ReadCache {
  CalendarCache cal;
  char last_date[10] = {};  // "YYYY-MM-DD"
  int64_t last_days = 0;
};

// Reads one record in the written form; each step gives false on anything
// else, and the caller then falls back to the full decoder.
class RecordReader {
 public:
  RecordReader(std::string_view text, ReadCache& cache) : text_(text), cache_(cache) {}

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

  // Reads the record's start, tags (kept in tags), completion and stretches
  // (into stretches, replacing what it held). The records come unchecked from
  // the file, so the members that aren't reported (the end, the name, the
  // planned duration) are checked too: a record taken here is one that
  // models::DecodeSession reads, and reads the same way.
  bool ReadEntry(TagLists& tags, SessionEntry& entry, std::vector<StretchStamps>& stretches) {
    Stamp end;
    if (!literal(R"({"start_time":)") || !stamp(entry.start) || !literal(R"(,"end_time":)") ||
        !stamp(end) || !literal(R"(,"name":)") || !writtenString() || !literal(R"(,"tags":)")) {
      return false;
    }
    const size_t tags_from = pos_;
    if (!literal("null")) {
      if (!literal("[")) return false;
      if (!literal("]")) {
        do {
          if (!writtenString()) return false;
        } while (literal(","));
        if (!literal("]")) return false;
      }
    }
    const std::string_view tags_text = text_.substr(tags_from, pos_ - tags_from);
    entry.tags = tags.Intern(tags_text, [&]() -> std::optional<TagList> {
      TagList list;
      RecordReader in(tags_text, cache_);
      if (in.literal("null")) return list;
      in.literal("[");
      list.emplace();
      if (in.literal("]")) return list;
      do {
        if (!in.string(list->emplace_back())) return std::nullopt;
      } while (in.literal(","));
      return list;
    });
    if (entry.tags == nullptr || !literal(R"(,"timeline":)")) return false;
    stretches.clear();
    if (!literal("null")) {
      if (!literal("[")) return false;
      do {
        StretchStamps& t = stretches.emplace_back();
        if (!literal(R"({"start_time":)") || !stamp(t.start) || !literal(R"(,"end_time":)") ||
            !stamp(t.end) || !literal("}")) {
          return false;
        }
      } while (literal(","));
      if (!literal("]")) return false;
    }
    int64_t duration = 0;
    if (!literal(R"(,"duration":)") || !jsonInteger(duration) || !literal(R"(,"completed":)")) {
      return false;
    }
    if (literal("true")) {
      entry.completed = true;
    } else if (literal("false")) {
      entry.completed = false;
    } else {
      return false;
    }
    return literal("}") && pos_ == text_.size();
  }

 private:
  // A JSON string exactly as the writer writes it (json::ScanQuoted): its
  // text then reads back unchanged, invalid UTF-8 and odd escapes excluded.
  bool writtenString() {
    const size_t end = json::ScanQuoted(text_, pos_);
    if (end == std::string_view::npos) return false;
    pos_ = end;
    return true;
  }

  // An integer in JSON's form (no leading zeros) and in range.
  bool jsonInteger(int64_t& out) {
    const size_t first = pos_ + (pos_ < text_.size() && text_[pos_] == '-' ? 1 : 0);
    if (first < text_.size() && text_[first] == '0' && first + 1 < text_.size() &&
        text_[first + 1] >= '0' && text_[first + 1] <= '9') {
      return false;
    }
    return integer(out);
  }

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

  // "YYYY-MM-DDThh:mm:ss[.f]" and "Z" or "+hh:mm", quoted; read as
  // timeutil::ParseRFC3339 reads it: "Z" is UTC, an offset that the local
  // zone has at that instant is the local zone, any other a fixed offset.
  // Works on a local cursor: a reader reads five of these per record.
  bool stamp(Stamp& out) {
    const char* p = text_.data() + pos_;
    const char* const end = text_.data() + text_.size();
    // The shortest form: a quote, "YYYY-MM-DDThh:mm:ss", "Z" and a quote.
    if (end - p < 22 || *p != '"') return false;
    ++p;
    int64_t days = 0;
    if (std::memcmp(p, cache_.last_date, sizeof cache_.last_date) == 0) {
      days = cache_.last_days;
    } else {
      int century, year, month, day;
      if (!text::TwoDigits(p, century) || !text::TwoDigits(p + 2, year) || p[4] != '-' ||
          !text::TwoDigits(p + 5, month) || p[7] != '-' || !text::TwoDigits(p + 8, day)) {
        return false;
      }
      const date::year_month_day ymd{date::year{century * 100 + year},
                                     date::month{static_cast<unsigned>(month)},
                                     date::day{static_cast<unsigned>(day)}};
      if (!ymd.ok()) return false;
      days = date::sys_days{ymd}.time_since_epoch().count();
      std::memcpy(cache_.last_date, p, sizeof cache_.last_date);
      cache_.last_days = days;
    }
    p += sizeof cache_.last_date;
    int hour, minute, second;
    if (p[0] != 'T' || !text::TwoDigits(p + 1, hour) || p[3] != ':' ||
        !text::TwoDigits(p + 4, minute) || p[6] != ':' || !text::TwoDigits(p + 7, second) ||
        hour > 23 || minute > 59 || second > 59) {
      return false;
    }
    p += 9;
    int64_t nanos = 0;
    if (*p == '.') {
      int n = 0;
      p = text::ScanFraction(p + 1, end, nanos, n);
      if (n == 0) return false;
    }
    bool utc = false;
    int offset = 0;
    if (p < end && *p == 'Z') {
      utc = true;
      ++p;
    } else {
      int oh, om;
      if (end - p < 6 || (*p != '+' && *p != '-') || !text::TwoDigits(p + 1, oh) || p[3] != ':' ||
          !text::TwoDigits(p + 4, om) || oh > 23 || om > 59) {
        return false;
      }
      offset = (oh * 60 + om) * 60 * (*p == '-' ? -1 : 1);
      p += 6;
    }
    if (p >= end || *p != '"') return false;
    pos_ = static_cast<size_t>(p + 1 - text_.data());
    out.unix = days * 86'400 + hour * 3600 + minute * 60 + second - offset;
    out.nanos = static_cast<int32_t>(nanos);
    out.zone = 0;
    if (!utc) {
      const bool local = cache_.cal.OffsetAt(timeutil::Zone::Local(), out.unix) == offset;
      out.zone = local ? Stamp::kLocal : offset;
    }
    return true;
  }

  bool time(timeutil::Instant& out) {
    Stamp s;
    if (!stamp(s)) return false;
    out = s.ToInstant();
    return true;
  }

  std::string_view text_;
  size_t pos_ = 0;
  ReadCache& cache_;
};

}  // namespace

const TagList* TagLists::Intern(const TagList& tags) {
  json::Writer w;
  if (tags) {
    w.BeginArray();
    for (const std::string& tag : *tags) w.String(tag);
    w.EndArray();
  } else {
    w.Null();
  }
  return Intern(w.str(), [&] { return std::optional<TagList>(tags); });
}

void ForEachStoredSession(store::DB& db, const config::FilterConfig& filter, TagLists& tags,
                          const StoredSessionFn& fn) {
  ReadCache cache;
  SessionEntry entry;
  std::vector<StretchStamps> stretches;
  const std::span<const std::string> wanted =
      filter.tags ? std::span<const std::string>(*filter.tags) : std::span<const std::string>();
  // Whether each distinct tag list passes the filter: lists repeat.
  std::unordered_map<const TagList*, bool> passes;
  const auto take = [&](std::string_view key, std::string_view record) {
    if (!RecordReader(record, cache).ReadEntry(tags, entry, stretches)) {
      models::Session s;
      try {
        s = models::DecodeSession(record);
      } catch (const Error& e) {
        throw store::RecordError(key, e);
      }
      entry = SessionEntry{Stamp::Of(s.start_time), tags.Intern(s.tags), s.completed};
      stretches.clear();
      for (const models::SessionTimeline& t : s.timeline) {
        stretches.push_back({Stamp::Of(t.start_time), Stamp::Of(t.end_time)});
      }
    }
    if (!wanted.empty()) {
      const auto [it, added] = passes.try_emplace(entry.tags, false);
      if (added) it->second = store::HasAnyTag(*entry.tags, wanted);
      if (!it->second) return;
    }
    fn(entry, stretches);
  };
  db.ForEachStoredRecord(filter.start_time, filter.end_time, take);
}

std::optional<timeutil::Instant> FirstSessionStart(store::DB& db) {
  // The scan from the zero instant meets the first key first; it is stopped
  // there by throwing, as the scan allows. The record itself isn't read, so
  // a damaged one fails only the reports that cover it.
  struct Found {};
  std::optional<timeutil::Instant> first;
  const timeutil::Instant last =
      timeutil::Instant::FromCivil(9999, 12, 31, 23, 59, 59, 0, timeutil::Zone::UTC());
  try {
    db.ForEachStoredRecord(timeutil::Instant::Zero(), last,
                           [&](std::string_view key, std::string_view) {
                             try {
                               first = timeutil::ParseRFC3339(key);
                             } catch (const Error&) {
                               // Not a time: no bound.
                             }
                             throw Found{};
                           });
  } catch (const Found&) {
  }
  return first;
}

std::vector<models::Session> ReadSessions(store::DB& db, const config::FilterConfig& filter) {
  std::vector<models::Session> out;
  ReadCache cache;
  const std::span<const std::string> tags =
      filter.tags ? std::span<const std::string>(*filter.tags) : std::span<const std::string>();
  db.ForEachSessionRecord(filter.start_time, filter.end_time, tags, [&](std::string_view record) {
    models::Session& s = out.emplace_back();
    if (!RecordReader(record, cache).Read(s)) s = models::DecodeSession(record);
  });
  return out;
}

}  // namespace pomly::stats
