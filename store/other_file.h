// Reading the sessions of a database file that isn't this program's own: the
// copy of another machine's store that a sync tool keeps beside ours. The file
// is opened read-only with a shared lock, which the other program's open waits
// for only while the read lasts; nothing is written to it or created beside it.
#pragma once

#include <string>
#include <string_view>

#include "store/db.h"

namespace pomly::store {

// Hands fn every session of the file at path, in key order, each as its stored
// record taken apart (DB::ForEachSession's views, valid during the call). A
// file from before the 1.4.0 format (no version record) holds lengths in
// minutes: fn sees them in nanoseconds, as the store would convert them, and
// the file stays as it is. Throws, with the path in front: the engine's open
// errors ("<path>: invalid database", ...), kTimeout "<path>: the file is
// locked by a running pomly" when its exclusive lock is held for more than a
// second, and a record that doesn't decode (RecordError); fn's own errors
// pass unchanged.
void ForEachSessionInFile(const std::string& path, const SessionFn& fn);

// Whether bytes (the start of a file) begin as a database file does: a first
// meta page with the engine's magic number. A file whose first meta is
// damaged may still open from its second one.
[[nodiscard]] bool LooksLikeDatabase(std::string_view head);

}  // namespace pomly::store
