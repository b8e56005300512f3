// The session operations of the store: single reads, reads of a time range
// (through the range scan of range_scan.cc), updates and deletions.
#include <mutex>

#include "store/client.h"
#include "store/keys.h"

namespace pomly::store {
// The lookup goes by key text, zone included, so the same instant written in another zone is not
// found. When the bucket or the key is missing the caller gets a default-constructed Session,
// which can be told by its zero start_time.
models::Session Client::GetSession(const timeutil::Instant& start) {
  std::shared_lock lock(mu_);
  models::Session out;
  db_.View([&](engine::Tx& tx) {
    auto sessions = tx.Bucket(kSessionsBucket);
    if (!sessions) return;
    const std::string key = KeyText(start);
    if (auto value = sessions->Get(key)) out = decodeSession(key, *value);
  });
  return out;
}

std::vector<models::Session> Client::GetSessions(const timeutil::Instant& start,
                                                 const timeutil::Instant& end,
                                                 std::span<const std::string> tags) {
  std::vector<models::Session> out;
  ForEachSession(
      start, end, tags,
      [&](const models::SessionRecordView& r) { out.push_back(models::ToSession(r)); }, nullptr);
  return out;
}

namespace {

// The records of sessions, encoded before the file is touched: a record that
// can't be encoded leaves the file untouched.
std::vector<std::pair<std::string, std::string>> encodeAll(
    std::span<const SessionUpdate> sessions) {
  std::vector<std::pair<std::string, std::string>> records;
  records.reserve(sessions.size());
  for (const auto& [start, session] : sessions) {
    // The key comes from the instant given with the update, not from session.start_time, so the
    // two may differ.
    records.emplace_back(KeyText(start), models::EncodeSession(session));
  }
  return records;
}

}  // namespace

void Client::UpdateSessions(std::span<const SessionUpdate> sessions) {
  const auto records = encodeAll(sessions);
  followReplacedFile();
  std::shared_lock lock(mu_);
  db_.Update([&](engine::Tx& tx) {
    engine::Bucket bucket = tx.CreateBucketIfNotExists(kSessionsBucket);
    // Puts follow the order of the span, so of two updates with the same key the later one stays.
    for (const auto& [key, value] : records) bucket.Put(key, value);
  });
}

// Works inside the caller's transaction, so a session and its paused timers go together. A timer
// that can't be decoded throws out of the transaction, and the deletions made before it are not
// kept.
void Client::deleteSession(engine::Tx& tx, const timeutil::Instant& t) {
  engine::Bucket sessions = tx.CreateBucketIfNotExists(kSessionsBucket);
  engine::Bucket timers = tx.CreateBucketIfNotExists(kTimersBucket);
  sessions.Delete(KeyText(t));
  // A paused timer that points at the deleted session can't be resumed.
  const timeutil::Instant wanted = t.StripMonotonic();
  engine::Cursor c = timers.Cursor();
  for (auto e = c.First(); e; e = c.Next()) {
    // Compares instants, not key text: a timer holding 08:00Z matches a session at 09:00+01:00,
    // although the two would be different session keys.
    if (models::DecodeTimer(e->value).session_key.Equal(wanted)) c.Delete();
  }
}

void Client::DeleteSessions(std::span<const timeutil::Instant> times) {
  followReplacedFile();
  std::shared_lock lock(mu_);
  db_.Update([&](engine::Tx& tx) {
    for (const timeutil::Instant& t : times) deleteSession(tx, t);
  });
}

void Client::ReplaceSessions(std::span<const timeutil::Instant> removed,
                             std::span<const SessionUpdate> sessions) {
  const auto records = encodeAll(sessions);
  followReplacedFile();
  std::shared_lock lock(mu_);
  db_.Update([&](engine::Tx& tx) {
    // Removal runs before the puts, so a key in both lists ends up with its new record, while the
    // paused timers that pointed at it are gone.
    for (const timeutil::Instant& t : removed) deleteSession(tx, t);
    engine::Bucket bucket = tx.CreateBucketIfNotExists(kSessionsBucket);
    for (const auto& [key, value] : records) bucket.Put(key, value);
  });
}

void DB::ReplaceSessions(std::span<const timeutil::Instant> removed,
                         std::span<const SessionUpdate> sessions) {
  // Same order as in Client::ReplaceSessions, for the same result when a key is in both lists, but
  // as two calls where Client uses one transaction.
  DeleteSessions(removed);
  UpdateSessions(sessions);
}

}  // namespace pomly::store
