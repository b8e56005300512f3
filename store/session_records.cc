// The range scan as a stream of stored records, for listings of any length:
// records already in their written form are handed over as they lie in the
// file, and only the others are decoded (and encoded again).
#include <deque>
#include <mutex>

#include "internal/json/writer.h"
#include "store/client.h"
#include "store/keys.h"
#include "store/range_scan.h"

namespace pomly::store {

void DB::ForEachSessionRecord(const timeutil::Instant& start, const timeutil::Instant& end,
                              std::span<const std::string> tags, const SessionRecordFn& fn) {
  for (const models::Session& s : GetSessions(start, end, tags)) fn(models::EncodeSession(s));
}

void DB::ForEachStoredRecord(const timeutil::Instant& start, const timeutil::Instant& end,
                             const StoredRecordFn& fn) {
  for (const models::Session& s : GetSessions(start, end, {})) {
    fn(KeyText(s.start_time), models::EncodeSession(s));
  }
}

namespace {

// What the scan needs of one record.
struct ScannedRecord {
  timeutil::Instant end_time;
  bool tagged = false;    // passes the tag filter
  std::string_view text;  // the record in its written form (set when tagged)
};

bool hasAnyQuotedTag(const models::StoredSessionView& view,
                     const std::vector<std::string>& wanted) {
  return std::any_of(view.quoted_tags.begin(), view.quoted_tags.end(), [&](std::string_view tag) {
    return std::find(wanted.begin(), wanted.end(), tag) != wanted.end();
  });
}

}  // namespace

void Client::ForEachSessionRecord(const timeutil::Instant& start, const timeutil::Instant& end,
                                  std::span<const std::string> tags, const SessionRecordFn& fn) {
  // The wanted tags quoted as the writer quotes them, to compare with the
  // tags of records read in place.
  std::vector<std::string> quoted;
  for (const std::string& tag : tags) json::AppendQuoted(quoted.emplace_back(), tag);

  std::shared_lock lock(mu_);
  db_.View([&](engine::Tx& tx) {
    auto sessions = tx.Bucket(kSessionsBucket);
    if (!sessions) return;
    // The records to hand over: views into the file, valid until the
    // transaction ends, or into `encoded` for records that were re-encoded.
    std::vector<std::string_view> records;
    std::deque<std::string> encoded;
    models::StoredSessionView view;
    const auto read = [&](std::string_view key, std::string_view value) {
      ScannedRecord r;
      if (scanSession(value, view)) {
        r.end_time = view.end_time;
        r.tagged = tags.empty() || hasAnyQuotedTag(view, quoted);
        r.text = value;
        return r;
      }
      // Not in the written form: the full reader decides (and may throw).
      // Not counted again: scanSession counted this read.
      models::Session s;
      try {
        s = models::DecodeSession(value);
      } catch (const Error& e) {
        throw RecordError(key, e);
      }
      r.end_time = s.end_time;
      r.tagged = tags.empty() || HasAnyTag(s.tags, tags);
      if (r.tagged) r.text = encoded.emplace_back(models::EncodeSession(s));
      return r;
    };

    engine::Cursor c = sessions->Cursor();
    const timeutil::Instant from = start.StripMonotonic();
    ScannedRecord before;
    WalkSessionRange(
        c, RangeBoundText(start), RangeBoundText(end),
        [&](const engine::Entry& e) {
          before = read(e.key, e.value);
          return before.end_time.After(from);
        },
        [&](const engine::Entry& e, bool checked) {
          const ScannedRecord r = checked ? before : read(e.key, e.value);
          if (r.tagged) records.push_back(r.text);
        });
    // Only now that every record has been read does fn see the first.
    for (std::string_view record : records) fn(record);
  });
}

void Client::ForEachStoredRecord(const timeutil::Instant& start, const timeutil::Instant& end,
                                 const StoredRecordFn& fn) {
  std::shared_lock lock(mu_);
  db_.View([&](engine::Tx& tx) {
    auto sessions = tx.Bucket(kSessionsBucket);
    if (!sessions) return;
    models::StoredSessionView view;
    const timeutil::Instant from = start.StripMonotonic();
    engine::Cursor c = sessions->Cursor();
    WalkSessionRange(
        c, RangeBoundText(start), RangeBoundText(end),
        [&](const engine::Entry& e) {
          if (scanSession(e.value, view)) return view.end_time.After(from);
          return decodeSession(e.key, e.value).end_time.After(from);
        },
        [&](const engine::Entry& e, bool) { fn(e.key, e.value); });
  });
}

}  // namespace pomly::store
