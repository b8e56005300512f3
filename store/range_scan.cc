// The session range scan, the one walk over the "sessions" bucket that every
// read of a time range goes through (listings, GetSessions, the statistics):
// where it starts, which record before the range belongs to it, where it
// stops, and the tag filter, applied once here.
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

#include "internal/models/tag_list.h"
#include "store/client.h"
#include "store/keys.h"

namespace pomly::store {

void DB::ForEachSession(const timeutil::Instant& start, const timeutil::Instant& end,
                        std::span<const std::string> tags, const SessionFn& fn,
                        const std::function<void()>& done) {
  std::deque<std::string> written;
  models::SessionRecordView view;
  for (const models::Session& s : GetSessions(start, end, tags)) {
    models::ReadSessionRecord(written.emplace_back(models::EncodeSession(s)), view, written);
    fn(view);
  }
  if (done) done();
}

std::optional<timeutil::Instant> DB::FirstSessionStart() {
  const timeutil::Instant last =
      timeutil::Instant::FromCivil(9999, 12, 31, 23, 59, 59, 0, timeutil::Zone::UTC());
  const std::vector<models::Session> all = GetSessions(timeutil::Instant::Zero(), last, {});
  if (all.empty()) return std::nullopt;
  return all.front().start_time;
}

void Client::ForEachSession(const timeutil::Instant& start, const timeutil::Instant& end,
                            std::span<const std::string> tags, const SessionFn& fn,
                            const std::function<void()>& done) {
  const models::TagFilter filter(tags);
  std::shared_lock lock(mu_);
  db_.View([&](engine::Tx& tx) {
    auto sessions = tx.Bucket(kSessionsBucket);
    // Records not in the written form, written again; the views point into
    // them until the scan ends.
    std::deque<std::string> rewritten;
    models::SessionRecordView view;
    // Counted here and added once, also when the scan ends by throwing.
    struct Count {
      std::atomic<std::uint64_t>& total;
      std::uint64_t reads = 0;
      ~Count() { total += reads; }
    } count{session_decodes_};
    const auto read = [&](const engine::Entry& e) {
      ++count.reads;
      try {
        models::ReadSessionRecord(e.value, view, rewritten);
      } catch (const Error& err) {
        throw RecordError(e.key, err);
      }
    };
    if (sessions) {
      const std::string start_bound = RangeBoundText(start);
      const std::string end_bound = RangeBoundText(end);
      engine::Cursor c = sessions->Cursor();
      c.Seek(start_bound);
      // The session keyed just before the range belongs to it when it ends
      // after the range's start; it is then in view already.
      auto e = c.Prev();
      bool in_view = false;
      if (e) {
        read(*e);
        in_view = view.end_time.Moment().After(start.StripMonotonic());
        if (!in_view) e = c.Next();
      } else {
        e = c.Seek(start_bound);
      }
      for (; e && e->key <= end_bound; e = c.Next()) {
        if (!in_view) read(*e);
        in_view = false;
        if (filter.Matches(view.tags)) fn(view);
      }
    }
    if (done) done();
  });
}

std::optional<timeutil::Instant> Client::FirstSessionStart() {
  std::shared_lock lock(mu_);
  std::optional<timeutil::Instant> first;
  db_.View([&](engine::Tx& tx) {
    auto sessions = tx.Bucket(kSessionsBucket);
    if (!sessions) return;
    engine::Cursor c = sessions->Cursor();
    const auto e = c.First();
    if (!e) return;
    try {
      first = timeutil::ParseRFC3339(e->key);
    } catch (const Error&) {
      // Not a time: no bound.
    }
  });
  return first;
}

}  // namespace pomly::store
