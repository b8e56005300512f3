/*
 * Converts lists of page ids to and from freelist pages and keeps the in-memory pool that page
 * allocation draws from. Ids loaded by Reset go into one descending vector, which Allocate takes
 * from and Return refills. Free parks ids in a map keyed by transaction, and they reach that
 * vector only through Release, or vanish through Discard. AllIds joins both groups into the
 * ascending list that EncodeFreelistPage can store. The vector must stay descending throughout,
 * because the run search and the merges depend on it.
 */
#include "store/engine/freelist.h"

#include <algorithm>
#include <functional>

#include "store/engine/errors.h"
#include "store/engine/page.h"

namespace pomly::engine {

std::size_t FreelistBytes(std::size_t n) {
  return kFreelistIdsOffset + kFreelistIdSize * (n >= kFreelistCountOverflow ? n + 1 : n);
}

std::size_t FreelistPages(std::size_t n, std::uint32_t page_size) {
  // An exact fit still gets a spare page: 510 ids at page size 4096 need 16 + 8 * 510 = 4096
  // bytes, which gives 2.
  return FreelistBytes(n) / page_size + 1;
}

void EncodeFreelistPage(std::byte* page, PageId id, std::size_t pages,
                        const std::vector<PageId>& ids) {
  StoreU64(page + kPageIdOffset, id);
  StoreU16(page + kPageFlagsOffset, kFreelistPage);
  StoreU32(page + kPageOverflowOffset, static_cast<std::uint32_t>(pages - 1));
  std::byte* out = page + kFreelistIdsOffset;
  // Exactly 0xFFFF ids must take this form too, since the decoder reads that count as the marker
  // and never as a number.
  if (ids.size() >= kFreelistCountOverflow) {
    StoreU16(page + kPageCountOffset, kFreelistCountOverflow);
    StoreU64(out, ids.size());
    out += kFreelistIdSize;
  } else {
    StoreU16(page + kPageCountOffset, static_cast<std::uint16_t>(ids.size()));
  }
  for (const PageId free_id : ids) {
    StoreU64(out, free_id);
    out += kFreelistIdSize;
  }
}

std::vector<PageId> DecodeFreelistPage(const PageView& page) {
  if (page.flags() != kFreelistPage) {
    ThrowCorrupt(kFmtInvalidFreelistPage, page.where(), PageKindName(page.flags()));
  }
  std::uint64_t count = page.count();
  std::size_t start = kFreelistIdsOffset;
  if (count == kFreelistCountOverflow) {
    count = LoadU64(page.data() + kFreelistIdsOffset);
    start += kFreelistIdSize;
  }
  // Dividing the room left, instead of multiplying count by 8, keeps a huge stored count from
  // wrapping past the check. It runs before the vector is sized from count.
  if (count > (page.size() - start) / kFreelistIdSize) {
    ThrowCorrupt(kFmtBadPageLayout, page.where(), "free id count exceeds the page");
  }
  std::vector<PageId> ids(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    ids[i] = LoadU64(page.data() + start + i * kFreelistIdSize);
  }
  return ids;
}

void Freelist::Reset(std::vector<PageId> ids, PageId high_water, PageId where) {
  // A stored freelist is ascending already: one reverse instead of a sort.
  if (std::is_sorted(ids.begin(), ids.end())) {
    std::reverse(ids.begin(), ids.end());
  } else {
    std::sort(ids.begin(), ids.end(), std::greater<>());
  }
  // Sorting has put equal ids side by side, so comparing neighbours finds every duplicate. Both
  // checks throw before the members change, so a failed Reset keeps the previous state.
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (ids[i] < 2 || ids[i] >= high_water) {
      ThrowCorrupt(kFmtBadPageLayout, where, "free page id out of range");
    }
    if (i > 0 && ids[i] == ids[i - 1]) {
      ThrowCorrupt(kFmtBadPageLayout, where, "free page id listed twice");
    }
  }
  free_desc_ = std::move(ids);
  pending_.clear();
}

PageId Freelist::Allocate(std::size_t n) {
  // The empty check also keeps size() - 1 below from wrapping around.
  if (free_desc_.empty() || n == 0) return 0;
  // The loop below tests a run only once it has grown to 2, so a single id has to be handled here.
  if (n == 1) {
    const PageId id = free_desc_.back();
    free_desc_.pop_back();
    return id;
  }
  // Walk ascending (from the back) looking for n consecutive ids.
  std::size_t run = 1;
  for (std::size_t i = free_desc_.size() - 1; i > 0; --i) {
    if (free_desc_[i - 1] == free_desc_[i] + 1) {
      if (++run == n) {
        // The run fills indices i-1 to i+n-2, lowest id last. With {9, 8, 7, 4, 3} and n = 3 the
        // match comes at i = 1, and index 2 gives 7.
        const PageId first = free_desc_[i - 1 + n - 1];
        free_desc_.erase(free_desc_.begin() + static_cast<std::ptrdiff_t>(i - 1),
                         free_desc_.begin() + static_cast<std::ptrdiff_t>(i - 1 + n));
        return first;
      }
    } else {
      run = 1;
    }
  }
  return 0;
}

void Freelist::Return(const std::vector<std::pair<PageId, std::size_t>>& runs) {
  std::vector<PageId> ids;
  for (const auto& [first, n] : runs) {
    for (std::size_t i = 0; i < n; ++i) ids.push_back(first + i);
  }
  if (ids.empty()) return;
  std::sort(ids.begin(), ids.end(), std::greater<>());
  std::vector<PageId> merged(free_desc_.size() + ids.size());
  std::merge(free_desc_.begin(), free_desc_.end(), ids.begin(), ids.end(), merged.begin(),
             std::greater<>());
  free_desc_ = std::move(merged);
}

void Freelist::Free(std::uint64_t txid, PageId first, std::size_t n) {
  auto& ids = pending_[txid];
  for (std::size_t i = 0; i < n; ++i) ids.push_back(first + i);
}

void Freelist::Discard(std::uint64_t txid) { pending_.erase(txid); }

void Freelist::Release(std::uint64_t txid) {
  std::vector<PageId> released;
  // The map is ordered by transaction id, so the loop can stop at the first one above txid.
  for (auto it = pending_.begin(); it != pending_.end() && it->first <= txid;) {
    released.insert(released.end(), it->second.begin(), it->second.end());
    it = pending_.erase(it);
  }
  if (released.empty()) return;
  std::sort(released.begin(), released.end(), std::greater<>());
  std::vector<PageId> merged(free_desc_.size() + released.size());
  std::merge(free_desc_.begin(), free_desc_.end(), released.begin(), released.end(), merged.begin(),
             std::greater<>());
  free_desc_ = std::move(merged);
}

std::size_t Freelist::pending_count() const {
  std::size_t n = 0;
  for (const auto& [txid, ids] : pending_) n += ids.size();
  return n;
}

std::vector<PageId> Freelist::AllIds() const {
  std::vector<PageId> all(free_desc_.rbegin(), free_desc_.rend());
  const std::size_t n_free = all.size();
  for (const auto& [txid, ids] : pending_) all.insert(all.end(), ids.begin(), ids.end());
  if (all.size() != n_free) {
    // Pending ids are grouped by transaction, not by value, so the tail needs its own sort before
    // the merge; the free part is ascending already.
    std::sort(all.begin() + static_cast<std::ptrdiff_t>(n_free), all.end());
    std::inplace_merge(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n_free), all.end());
  }
  for (std::size_t i = 1; i < all.size(); ++i) {
    if (all[i] == all[i - 1]) ThrowCorrupt(kFmtPageCycle, all[i]);
  }
  return all;
}

}  // namespace pomly::engine
