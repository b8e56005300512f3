// Reading the sessions of a report from the range scan's stored records
// (ForEachStoredSession): each record comes taken apart in place, and its
// times become stamps with the local zone's offsets from a cache, so that
// years of sessions are read without a call to the C library per time.
#include "internal/models/tag_list.h"
#include "stats/calendar.h"
#include "stats/stats.h"
#include "stats/stored_sessions.h"

namespace pomly::stats {

const TagList* TagLists::Intern(std::string_view written) {
  auto it = by_text_.find(written);
  if (it != by_text_.end()) return it->second;
  const TagList* list = &lists_.emplace_back(models::DecodeWrittenTags(written));
  by_text_.emplace(std::string(written), list);
  return list;
}

void ForEachStoredSession(store::DB& db, const config::FilterConfig& filter, TagLists& tags,
                          const StoredSessionFn& fn) {
  CalendarCache cal;
  // A time as timeutil::WrittenTime::ToInstant reads it: UTC for "Z", the
  // local zone when the offset is the local one at that moment.
  const auto stamp = [&](const timeutil::WrittenTime& t) {
    Stamp s{t.unix_seconds, t.nanos, 0};
    if (!t.utc) {
      const bool local = cal.OffsetAt(timeutil::Zone::Local(), t.unix_seconds) == t.offset;
      s.zone = local ? Stamp::kLocal : t.offset;
    }
    return s;
  };
  SessionEntry entry;
  std::vector<StretchStamps> stretches;
  const std::span<const std::string> wanted =
      filter.tags ? std::span<const std::string>(*filter.tags) : std::span<const std::string>();
  db.ForEachSession(
      filter.start_time, filter.end_time, wanted,
      [&](const models::SessionRecordView& r) {
        entry =
            SessionEntry{stamp(r.start_time), tags.Intern(r.tags), r.completed, stamp(r.end_time)};
        stretches.clear();
        for (const models::StretchView& t : r.timeline) {
          stretches.push_back({stamp(t.start_time), stamp(t.end_time)});
        }
        fn(entry, stretches);
      },
      nullptr);
}

std::optional<timeutil::Instant> FirstSessionStart(store::DB& db) { return db.FirstSessionStart(); }

}  // namespace pomly::stats
