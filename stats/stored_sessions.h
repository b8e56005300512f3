// The sessions of a report in the form the computation takes them, one at a
// time: a session's start, tags and completion, and its stretches as 16-byte
// instants. Reading years of stored records this way, straight from the
// range scan into the computation, never holds them as models::Session (each
// with lists of its own) and keeps a report's memory small.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "config/filter.h"
#include "internal/models/session.h"
#include "internal/models/tag_list.h"
#include "internal/timeutil/instant.h"
#include "store/db.h"

namespace pomly::stats {

// An instant without a monotonic reading: unix seconds, nanoseconds and the
// zone (the local zone, or a fixed offset east of UTC).
struct Stamp {
  static constexpr int32_t kLocal = INT32_MIN;

  int64_t unix = 0;
  int32_t nanos = 0;
  int32_t zone = 0;  // kLocal or the fixed offset in seconds

  [[nodiscard]] static Stamp Of(const timeutil::Instant& t) {
    return {t.unix_seconds(), t.nanos(), t.zone().is_local() ? kLocal : t.zone().fixed_offset()};
  }
  [[nodiscard]] timeutil::Instant ToInstant() const {
    return timeutil::Instant::FromUnix(
        unix, nanos, zone == kLocal ? timeutil::Zone::Local() : timeutil::Zone::Fixed(zone));
  }
};

using models::TagList;

struct StretchStamps {
  Stamp start;
  Stamp end;
};

// What the computation needs of one session besides its stretches.
struct SessionEntry {
  Stamp start;
  // The session's tag list; lives as long as the report that holds it.
  const TagList* tags = nullptr;
  bool completed = false;
  Stamp end;
};

// Each distinct tag list of the stored sessions read, kept once: sessions of
// years share a handful of lists, and the report points into them.
class TagLists {
 public:
  // The copy of the list whose stored text is written (as for
  // models::DecodeWrittenTags), decoded the first time that text is asked for.
  const TagList* Intern(std::string_view written);

 private:
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  // Addresses of a deque's elements stay put as it grows.
  std::deque<TagList> lists_;
  std::unordered_map<std::string, const TagList*, TextHash, std::equal_to<>> by_text_;
};

using StoredSessionFn =
    std::function<void(const SessionEntry& session, std::span<const StretchStamps> stretches)>;

// Hands fn the sessions that db's range scan gives for filter (as GetSessions
// would, in its order), read from their stored records; their tag lists are
// kept in tags. The stretches are valid during the call only. A record that
// doesn't decode throws what the scan throws, after fn has seen the sessions
// before it.
void ForEachStoredSession(store::DB& db, const config::FilterConfig& filter, TagLists& tags,
                          const StoredSessionFn& fn);

}  // namespace pomly::stats
