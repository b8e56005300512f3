/*
 * Walks the sessions of another database in key order inside one View and hands them to a
 * callback. The version record is looked up once, before the walk, and decides whether lengths are
 * turned from minutes into nanoseconds, in memory only. Errors pass through nested catches: the
 * inner one names the record, the outer one adds the path, and the callback's own go through both
 * untouched.
 */
#include "store/other_file.h"

#include <chrono>
#include <deque>

#include "internal/errors/error.h"
#include "store/engine/db.h"
#include "store/engine/format.h"
#include "store/keys.h"

namespace pomly::store {
namespace {

constexpr std::chrono::milliseconds kLockWait{1000};
constexpr int64_t kNanosPerMinute = 60'000'000'000;

engine::DB openReadOnly(const std::string& path) {
  engine::Options options;
  options.timeout = kLockWait;
  options.read_only = true;
  try {
    return engine::DB::Open(path, options);
  } catch (const Error& e) {
    if (e.code() == Code::kTimeout) {
      throw Errorf(Code::kTimeout, "{}: the file is locked by a running pomly", path);
    }
    throw e.Wrap(path);
  }
}

}  // namespace

void ForEachSessionInFile(const std::string& path, const SessionFn& fn) {
  engine::DB db = openReadOnly(path);
  // fn's errors are its own; only the file's are given the path.
  std::exception_ptr fn_error;
  try {
    db.View([&](engine::Tx& tx) {
      auto sessions = tx.Bucket(kSessionsBucket);
      if (!sessions) return;
      // A missing meta bucket, a missing version and an empty one all mean minutes; other version
      // texts aren't compared, they mean nanoseconds.
      bool minutes = true;
      if (auto meta = tx.Bucket(kMetaBucket)) {
        const auto version = meta->Get(kVersionKey);
        minutes = !version || version->empty();
      }
      std::deque<std::string> rewritten;
      models::SessionRecordView view;
      engine::Cursor c = sessions->Cursor();
      for (auto e = c.First(); e; e = c.Next()) {
        if (e->is_bucket) continue;
        try {
          if (minutes) {
            models::Session s = models::DecodeSession(e->value);
            int64_t nanos = 0;
            // 25 minutes give 1,500,000,000,000; the largest length that fits is 153,722,867
            // minutes.
            if (__builtin_mul_overflow(s.duration.count(), kNanosPerMinute, &nanos)) {
              throw Error("its length in minutes is too large to hold in nanoseconds",
                          Code::kCorrupt);
            }
            s.duration = timeutil::Duration(nanos);
            // The view points into the texts kept here, so the last record's text may go only now,
            // after fn has returned.
            rewritten.clear();
            models::ReadSessionRecord(rewritten.emplace_back(models::EncodeSession(s)), view,
                                      rewritten);
          } else {
            rewritten.clear();
            models::ReadSessionRecord(e->value, view, rewritten);
          }
        } catch (const Error& err) {
          throw RecordError(e->key, err);
        }
        try {
          fn(view);
        } catch (...) {
          // fn may throw an Error too; this marks it, so the outer catch doesn't put the path in
          // front.
          fn_error = std::current_exception();
          throw;
        }
      }
    });
  } catch (const Error& e) {
    if (fn_error) throw;
    throw e.Wrap(path);
  }
}

bool LooksLikeDatabase(std::string_view head) {
  if (head.size() < engine::kMetaEnd) return false;
  return engine::LoadU32(reinterpret_cast<const std::byte*>(head.data()) +
                         engine::kMetaMagicOffset) == engine::kMagic;
}

}  // namespace pomly::store
