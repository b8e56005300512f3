/*
 * Converts single fields of a record view into plain text and numbers for export. Times stay in
 * their written form of seconds, nanoseconds and offset until text is needed, and durations are
 * summed as integer nanoseconds and turned into decimal seconds without floating point.
 */
#include "exchange/record_fields.h"

#include <fmt/format.h>

#include "internal/json/reader.h"
#include "internal/models/tag_list.h"

namespace pomly::exchange {

std::string UnquoteName(std::string_view quoted) {
  if (quoted.size() >= 2 && quoted.find('\\') == std::string_view::npos) {
    return std::string(quoted.substr(1, quoted.size() - 2));
  }
  // Escapes are rare in a name: the JSON reader undoes them.
  std::string out;
  // The reader is given an object, so the quoted text is wrapped as the value of one member.
  json::ParseObject(fmt::format("{{\"n\":{}}}", quoted),
                    [&](std::string_view, json::Value& v) { out = json::GetString(v); });
  return out;
}

std::vector<std::string> TagsOf(const models::SessionRecordView& r) {
  models::TagList tags = models::DecodeWrittenTags(r.tags);
  return tags ? std::move(*tags) : std::vector<std::string>{};
}

std::string TimeText(const timeutil::WrittenTime& t) {
  const timeutil::Zone zone = t.utc ? timeutil::Zone::UTC() : timeutil::Zone::Fixed(t.offset);
  return timeutil::FormatRFC3339Nano(timeutil::Instant::FromUnix(t.unix_seconds, t.nanos, zone));
}

bool IsSet(const timeutil::WrittenTime& t) {
  // Compares with the seconds of year 1, not with 0, so a time in 1970 counts as set.
  return t.unix_seconds != timeutil::Instant::Zero().unix_seconds() || t.nanos != 0;
}

int64_t NanosBetween(const timeutil::WrittenTime& a, const timeutil::WrittenTime& b) {
  // The nanosecond part may be negative: from 1.9 s to 3.1 s is 2 s minus 0.8 s, 1.2 s.
  return (b.unix_seconds - a.unix_seconds) * 1'000'000'000 + (b.nanos - a.nanos);
}

int64_t WorkedNanos(const models::SessionRecordView& r) {
  int64_t sum = 0;
  for (const models::StretchView& s : r.timeline) sum += NanosBetween(s.start_time, s.end_time);
  return sum;
}

std::string SecondsText(int64_t nanos) {
  const bool negative = nanos < 0;
  // Negated as unsigned, because the lowest int64_t has no positive counterpart.
  const uint64_t n = negative ? 0 - static_cast<uint64_t>(nanos) : static_cast<uint64_t>(nanos);
  std::string out = fmt::format("{}{}", negative ? "-" : "", n / 1'000'000'000);
  if (uint64_t frac = n % 1'000'000'000; frac != 0) {
    // Padded to nine digits to keep leading zeros: 50000000 becomes "050000000", then "05".
    std::string digits = fmt::format("{:09}", frac);
    digits.erase(digits.find_last_not_of('0') + 1);
    out += '.';
    out += digits;
  }
  return out;
}

}  // namespace pomly::exchange
