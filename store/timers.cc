// The paused-timer operations of the store.
#include <mutex>

#include "internal/errors/error.h"
#include "store/client.h"
#include "store/keys.h"

namespace pomly::store {

void Client::UpdateTimer(const models::Timer& timer) {
  // Key and value are made before the transaction, so a timer that can't be encoded leaves the
  // file untouched. Saving again with the same start time replaces the record.
  const std::string key = KeyText(timer.start_time);
  const std::string value = models::EncodeTimer(timer);
  followReplacedFile();
  std::shared_lock lock(mu_);
  db_.Update([&](engine::Tx& tx) { tx.CreateBucketIfNotExists(kTimersBucket).Put(key, value); });
}

void Client::DeleteTimer(const timeutil::Instant& start) {
  const std::string key = KeyText(start);
  followReplacedFile();
  std::shared_lock lock(mu_);
  // Deleting a key that isn't there is no error.
  db_.Update([&](engine::Tx& tx) { tx.CreateBucketIfNotExists(kTimersBucket).Delete(key); });
}

void Client::DeleteAllTimers() {
  followReplacedFile();
  std::shared_lock lock(mu_);
  db_.Update([&](engine::Tx& tx) {
    engine::Cursor c = tx.CreateBucketIfNotExists(kTimersBucket).Cursor();
    for (auto e = c.First(); e; e = c.Next()) c.Delete();
  });
}

std::vector<models::Timer> Client::RetrievePausedTimers() {
  // Copied out newest key first inside the transaction, decoded after it.
  std::vector<std::string> values;
  {
    // The lock is held only while copying. The values are copied into strings because an entry's
    // views end with the transaction.
    std::shared_lock lock(mu_);
    db_.View([&](engine::Tx& tx) {
      auto timers = tx.Bucket(kTimersBucket);
      if (!timers) return;
      engine::Cursor c = timers->Cursor();
      for (auto e = c.Last(); e; e = c.Prev()) values.emplace_back(e->value);
    });
  }
  // A missing bucket and an empty one both end up here.
  if (values.empty()) throw Error(std::string(kErrNoPausedTimers), Code::kNotFound);
  std::vector<models::Timer> out;
  out.reserve(values.size());
  // One record that can't be decoded fails the whole call; no partial list is returned.
  for (const std::string& v : values) out.push_back(models::DecodeTimer(v));
  return out;
}

}  // namespace pomly::store
