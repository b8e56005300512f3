/*
 * Opens the database and closes it again at once, so true tells only that the lock was free then;
 * another process may take it next.
 */
#include "store/lock_probe.h"

#include "internal/errors/error.h"
#include "store/engine/db.h"

namespace pomly::store {

bool IsFree(const std::string& db_path, std::chrono::milliseconds wait) {
  try {
    engine::Options options;
    options.timeout = wait;
    options.mode = 0600;
    engine::DB db = engine::DB::Open(db_path, options);
    db.Close();
    return true;
  } catch (const Error& e) {
    if (!IsCode(e, Code::kTimeout)) throw;
    return false;
  }
}

}  // namespace pomly::store
