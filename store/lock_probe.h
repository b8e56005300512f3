// Whether a process holds the store: the one question a status bar asks many
// times a second, answered without opening the store's buckets.
#pragma once

#include <chrono>
#include <string>

namespace pomly::store {

// Opens and closes the database file at db_path (creating it, mode 0600, when
// missing), waiting at most `wait` for its lock: true when it opened (no
// process holds the store), false when the wait ran out. Other failures
// (unreadable or damaged file) are thrown as pomly::Error.
[[nodiscard]] bool IsFree(const std::string& db_path, std::chrono::milliseconds wait);

}  // namespace pomly::store
