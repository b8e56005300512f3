// The walk of the session range scan, shared by the operations that read the
// sessions of a time range: where it starts, which record before the range
// belongs to it, and where it stops.
#pragma once

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/engine/db.h"

namespace pomly::store {

// Walks "sessions" with c in key order over the range whose bound texts are
// start_bound and end_bound (RangeBoundText): first the record just before
// start_bound when runs_into(entry) says that session ends after the range's
// start, then every record keyed from start_bound up to end_bound (compared as
// bytes). visit(entry, checked) is called for each; checked is true only for
// the record before the range, which runs_into has read already, so a caller
// that decoded it there needn't do so again. Nothing else is read.
template <typename RunsInto, typename Visit>
void WalkSessionRange(engine::Cursor& c, std::string_view start_bound, std::string_view end_bound,
                      RunsInto&& runs_into, Visit&& visit) {
  c.Seek(start_bound);
  auto e = c.Prev();
  bool checked = false;
  if (e) {
    if (runs_into(*e)) {
      checked = true;
    } else {
      e = c.Next();
    }
  } else {
    e = c.Seek(start_bound);
  }
  for (; e && e->key <= end_bound; e = c.Next()) {
    visit(*e, checked);
    checked = false;
  }
}

// The tag filter of the scan: true when the session's tags include at least
// one of the wanted ones (exact text).
inline bool HasAnyTag(const std::optional<std::vector<std::string>>& tags,
                      std::span<const std::string> wanted) {
  if (!tags) return false;
  return std::any_of(tags->begin(), tags->end(), [&](const std::string& tag) {
    return std::find(wanted.begin(), wanted.end(), tag) != wanted.end();
  });
}

}  // namespace pomly::store
