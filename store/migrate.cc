// The one-time conversion of a file written before the 1.4.0 format. Such a
// file stored session lengths in minutes and may hold sessions under keys of
// other forms; its paused timers are not kept.
#include <cstdint>

#include "internal/errors/error.h"
#include "store/client.h"
#include "store/keys.h"

namespace pomly::store {
namespace {

constexpr int64_t kNanosPerMinute = 60'000'000'000;

// The length in nanoseconds of a length stored in minutes. A product that
// doesn't fit (about 292 years and more, or a length that is nanoseconds
// already because the file lost its version record) fails the conversion, so
// that no record is written with a wrapped value and the file stays as it was.
timeutil::Duration minutesToNanos(std::string_view key, timeutil::Duration minutes) {
  int64_t nanos = 0;
  if (__builtin_mul_overflow(minutes.count(), kNanosPerMinute, &nanos)) {
    throw Errorf(Code::kCorrupt,
                 "unable to convert the session stored under {} to the 1.4.0 format: its length "
                 "of {} minutes is too large to hold in nanoseconds; nothing was converted",
                 key, minutes.count());
  }
  return timeutil::Duration(nanos);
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
    models::Session s = decodeSession(e->key, e->value);
    s.duration = minutesToNanos(e->key, s.duration);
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
