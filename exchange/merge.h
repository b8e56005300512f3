// Deciding what an import does: which incoming sessions are new, which the
// store holds already, and which conflict with what is stored (or with an
// earlier session of the same import). The sessions are taken as if imported
// one after another, so the outcome doesn't depend on how the input was split
// into files; the store is written once, from the plan, in one transaction.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "exchange/import_read.h"
#include "internal/timeutil/rfc3339.h"
#include "store/db.h"

namespace pomly::exchange {

// A session the store holds, as the plan needs it.
struct StoredSession {
  std::string key;     // its key text
  std::string record;  // its record in the written form (the range scan's view text)
  timeutil::WrittenTime start;
  timeutil::WrittenTime end;
};

struct Conflict {
  std::string key;     // the incoming session's key
  std::string origin;  // where it came from (Incoming::origin)
  std::string why;     // "a different session is stored under this key", "overlaps ..."
};

struct ImportPlan {
  size_t added = 0;    // new sessions, without conflict
  size_t present = 0;  // the same record under the same key is there already
  std::vector<Conflict> conflicts;
  // What the store must do: remove these stored sessions (overlapped by one
  // that replaces them), then store these.
  std::vector<timeutil::Instant> removed;
  std::vector<store::SessionUpdate> stored;
};

// Plans the import of incoming, in order, into a store holding stored (in any
// order). For each session:
//   - the same record under its key (in the store, or from earlier in this
//     import): already present, skipped;
//   - another record under its key, or a time span that overlaps another
//     session (a span is start to end, at least a nanosecond; touching ends
//     don't overlap): a conflict, skipped; with replace, the sessions it
//     conflicts with are dropped and it is stored;
//   - otherwise it is added.
[[nodiscard]] ImportPlan PlanImport(std::span<const StoredSession> stored,
                                    std::span<const Incoming> incoming, bool replace);

}  // namespace pomly::exchange
