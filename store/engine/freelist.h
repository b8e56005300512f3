// The set of page ids a writer may reuse. Ids freed by a commit stay pending
// under that commit's transaction id until no open reader can still see the
// pages they held; only then are they released for allocation. The freelist
// page a commit writes lists free and pending ids alike, since after a reopen
// no reader is left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "store/engine/format.h"

namespace pomly::engine {

class PageView;

// Bytes a freelist page needs for n ids (one more u64 for the count when n
// reaches 0xFFFF), and the pages a commit allocates for it: always one more
// than the whole pages those bytes fill.
[[nodiscard]] std::size_t FreelistBytes(std::size_t n);
[[nodiscard]] std::size_t FreelistPages(std::size_t n, std::uint32_t page_size);
// Writes the page image of a freelist (header included) into page, which
// holds `pages` zeroed pages and room for ids.
void EncodeFreelistPage(std::byte* page, PageId id, std::size_t pages,
                        const std::vector<PageId>& ids);
// The ids a freelist page lists. Throws kCorrupt for a page of another kind
// ("invalid freelist page: ...") or a count that runs past the page.
[[nodiscard]] std::vector<PageId> DecodeFreelistPage(const PageView& page);

class Freelist {
 public:
  // Replaces the free ids (any order) and drops pending ones. Throws kCorrupt
  // for a duplicate id or one outside [2, high_water); `where` names the
  // freelist page in that message.
  void Reset(std::vector<PageId> ids, PageId high_water, PageId where);

  // Takes the first run of n consecutive free ids (lowest ids first) and
  // returns its first id, or 0 when there is no such run.
  [[nodiscard]] PageId Allocate(std::size_t n);
  // Gives back runs taken by Allocate (a rolled-back transaction): pairs of
  // first id and length.
  void Return(const std::vector<std::pair<PageId, std::size_t>>& runs);

  // Records ids first .. first+n-1 as freed by transaction txid.
  void Free(std::uint64_t txid, PageId first, std::size_t n);
  // Forgets what txid freed (it rolled back, so the pages are still in use).
  void Discard(std::uint64_t txid);
  // Makes ids freed by transactions up to and including txid allocatable.
  void Release(std::uint64_t txid);

  [[nodiscard]] std::size_t free_count() const { return free_desc_.size(); }
  // The ids ready for allocation, descending.
  [[nodiscard]] const std::vector<PageId>& free_ids() const { return free_desc_; }
  [[nodiscard]] std::size_t pending_count() const;
  [[nodiscard]] std::size_t count() const { return free_count() + pending_count(); }

  // Every free and pending id, ascending. Throws kCorrupt when an id appears
  // twice (a page freed twice: the tree reached it by two paths).
  [[nodiscard]] std::vector<PageId> AllIds() const;

 private:
  std::vector<PageId> free_desc_;  // descending, so the lowest id is at the back
  std::map<std::uint64_t, std::vector<PageId>> pending_;
};

}  // namespace pomly::engine
