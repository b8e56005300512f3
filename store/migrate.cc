// The one-time conversion of a file written before the 1.4.0 format. Such a
// file stored session lengths in minutes and may hold sessions under keys of
// other forms; its paused timers are not kept.
#include <cstdint>

#include "store/client.h"
#include "store/keys.h"

namespace pomly::store {
namespace {

constexpr int64_t kNanosPerMinute = 60'000'000'000;

// minutes * 60e9 as the two's-complement product, so that a nonsensical
// length converts to some value instead of failing the whole conversion.
timeutil::Duration minutesToNanos(timeutil::Duration minutes) {
  const uint64_t product = static_cast<uint64_t>(minutes.count()) * uint64_t{kNanosPerMinute};
  return timeutil::Duration(static_cast<int64_t>(product));
}

}  // namespace

void Client::migrateV1_4_0(engine::Tx& tx) {
  migrateSessionsV1_4_0(tx);
  migrateTimersV1_4_0(tx);
}

void Client::migrateSessionsV1_4_0(engine::Tx& tx) {
  engine::Bucket sessions = tx.CreateBucketIfNotExists(kSessionsBucket);
  engine::Cursor c = sessions.Cursor();
  // Each record present when the walk begins is visited once: the walk
  // continues after a deleted entry, and never reaches the records it puts.
  for (auto e = c.First(); e; e = c.Next()) {
    models::Session s = decodeSession(e->value);
    s.duration = minutesToNanos(s.duration);
    const std::string key = KeyText(s.start_time);
    c.Delete();
    sessions.Put(key, models::EncodeSession(s));
  }
}

void Client::migrateTimersV1_4_0(engine::Tx& tx) {
  engine::Bucket timers = tx.CreateBucketIfNotExists(kTimersBucket);
  engine::Cursor c = timers.Cursor();
  for (auto e = c.First(); e; e = c.Next()) c.Delete();
}

}  // namespace pomly::store
