// The session operations of the store: single reads, the range scan by time
// and tag, updates and deletions.
#include <algorithm>
#include <mutex>

#include "store/client.h"
#include "store/keys.h"

namespace pomly::store {
namespace {

// True when the session carries at least one of the wanted tags.
bool hasAnyTag(const models::Session& s, std::span<const std::string> wanted) {
  if (!s.tags) return false;
  return std::any_of(s.tags->begin(), s.tags->end(), [&](const std::string& tag) {
    return std::find(wanted.begin(), wanted.end(), tag) != wanted.end();
  });
}

}  // namespace

models::Session Client::GetSession(const timeutil::Instant& start) {
  std::shared_lock lock(mu_);
  models::Session out;
  db_.View([&](engine::Tx& tx) {
    auto sessions = tx.Bucket(kSessionsBucket);
    if (!sessions) return;
    if (auto value = sessions->Get(KeyText(start))) out = decodeSession(*value);
  });
  return out;
}

std::vector<models::Session> Client::GetSessions(const timeutil::Instant& start,
                                                 const timeutil::Instant& end,
                                                 std::span<const std::string> tags) {
  std::shared_lock lock(mu_);
  std::vector<models::Session> out;
  db_.View([&](engine::Tx& tx) {
    auto sessions = tx.Bucket(kSessionsBucket);
    if (!sessions) return;
    const std::string start_bound = RangeBoundText(start);
    const std::string end_bound = RangeBoundText(end);
    engine::Cursor c = sessions->Cursor();

    // The session just before the range belongs to it when it runs into it;
    // it is decoded once and, when it belongs, not again below.
    std::optional<models::Session> first;
    c.Seek(start_bound);
    auto e = c.Prev();
    if (e) {
      models::Session before = decodeSession(e->value);
      if (before.end_time.StripMonotonic().After(start.StripMonotonic())) {
        first = std::move(before);
      } else {
        e = c.Next();
      }
    } else {
      e = c.Seek(start_bound);
    }

    for (; e && e->key <= std::string_view(end_bound); e = c.Next()) {
      models::Session s = first ? std::move(*first) : decodeSession(e->value);
      first.reset();
      if (tags.empty() || hasAnyTag(s, tags)) out.push_back(std::move(s));
    }
  });
  return out;
}

void Client::UpdateSessions(std::span<const SessionUpdate> sessions) {
  // Encode everything first: a record that can't be encoded leaves the file
  // untouched.
  std::vector<std::pair<std::string, std::string>> records;
  records.reserve(sessions.size());
  for (const auto& [start, session] : sessions) {
    records.emplace_back(KeyText(start), models::EncodeSession(session));
  }
  std::shared_lock lock(mu_);
  db_.Update([&](engine::Tx& tx) {
    engine::Bucket bucket = tx.CreateBucketIfNotExists(kSessionsBucket);
    for (const auto& [key, value] : records) bucket.Put(key, value);
  });
}

void Client::DeleteSessions(std::span<const timeutil::Instant> times) {
  std::shared_lock lock(mu_);
  db_.Update([&](engine::Tx& tx) {
    engine::Bucket sessions = tx.CreateBucketIfNotExists(kSessionsBucket);
    engine::Bucket timers = tx.CreateBucketIfNotExists(kTimersBucket);
    for (const timeutil::Instant& t : times) {
      sessions.Delete(KeyText(t));
      // A paused timer that points at the deleted session can't be resumed.
      const timeutil::Instant wanted = t.StripMonotonic();
      engine::Cursor c = timers.Cursor();
      for (auto e = c.First(); e; e = c.Next()) {
        if (models::DecodeTimer(e->value).session_key.Equal(wanted)) c.Delete();
      }
    }
  });
}

}  // namespace pomly::store
