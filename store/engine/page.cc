#include "store/engine/page.h"

#include <fmt/format.h>

#include "store/engine/errors.h"

namespace pomly::engine {

std::string PageKindName(std::uint16_t flags) {
  switch (flags) {
    case kBranchPage:
      return "branch";
    case kLeafPage:
      return "leaf";
    case kMetaPage:
      return "meta";
    case kFreelistPage:
      return "freelist";
    default:
      return fmt::format("unknown<{:02x}>", flags);
  }
}

PageView::PageView(const std::byte* data, std::size_t size, PageId where)
    : data_(data), size_(size), where_(where) {
  if (size < kPageHeaderSize) bad("shorter than its header");
  count_ = LoadU16(data_ + kPageCountOffset);
  // Both element kinds are 16 bytes, so one check covers leaves and branches.
  const std::uint16_t kind = flags();
  if ((kind == kLeafPage || kind == kBranchPage) &&
      kPageHeaderSize + std::size_t{count_} * kLeafElementSize > size_) {
    bad("element count exceeds the page");
  }
}

namespace {

void checkPageId(std::uint64_t data_pages, PageId high_water, PageId id) {
  if (id >= high_water) ThrowCorrupt(kFmtPageOutOfRange, id, high_water);
  if (id >= data_pages) ThrowCorrupt(kFmtPageBeyondFile, id);
}

// The header at p must name page id, and its overflow pages must lie below
// both limits.
std::uint32_t checkedOverflow(const std::byte* p, std::uint64_t data_pages, PageId high_water,
                              PageId id) {
  if (LoadU64(p + kPageIdOffset) != id) {
    ThrowCorrupt(kFmtBadPageLayout, id, "header names another page");
  }
  const std::uint32_t overflow = LoadU32(p + kPageOverflowOffset);
  if (overflow >= high_water - id) ThrowCorrupt(kFmtPageOutOfRange, id + overflow, high_water);
  if (overflow >= data_pages - id) ThrowCorrupt(kFmtPageBeyondFile, id + overflow);
  return overflow;
}

}  // namespace

PageView ReadPage(const std::byte* base, std::uint32_t page_size, std::uint64_t data_pages,
                  PageId high_water, PageId id) {
  checkPageId(data_pages, high_water, id);
  const std::byte* p = base + id * page_size;
  const std::uint64_t overflow = checkedOverflow(p, data_pages, high_water, id);
  return PageView(p, (overflow + 1) * page_size, id);
}

std::uint32_t CheckPageHeader(const std::byte* p, std::uint64_t data_pages, PageId high_water,
                              PageId id) {
  checkPageId(data_pages, high_water, id);
  return checkedOverflow(p, data_pages, high_water, id);
}

void PageView::bad(const char* what) const { ThrowCorrupt(kFmtBadPageLayout, where_, what); }

PageView InlineBucketPage(std::string_view name, std::string_view value) {
  if (value.size() < kEmptyInlineBucketSize) ThrowCorrupt(kFmtBadBucketValue, name);
  const std::byte* page = reinterpret_cast<const std::byte*>(value.data()) + kBucketHeaderSize;
  const std::size_t size = value.size() - kBucketHeaderSize;
  const std::uint16_t kind = LoadU16(page + kPageFlagsOffset);
  if (kind != kLeafPage) {
    ThrowCorrupt(kFmtBadInlineBucket, name,
                 fmt::format("its page is a {} page, not a leaf", PageKindName(kind)));
  }
  const std::size_t count = LoadU16(page + kPageCountOffset);
  if (kPageHeaderSize + count * kLeafElementSize > size) {
    ThrowCorrupt(kFmtBadInlineBucket, name, "it counts more elements than it holds");
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::byte* e = page + kPageHeaderSize + i * kLeafElementSize;
    const std::uint64_t start =
        kPageHeaderSize + i * kLeafElementSize + LoadU32(e + kLeafPosOffset);
    if (start + LoadU32(e + kLeafKeySizeOffset) + LoadU32(e + kLeafValueSizeOffset) > size) {
      ThrowCorrupt(kFmtBadInlineBucket, name, fmt::format("its entry {} lies outside it", i + 1));
    }
  }
  return PageView(page, size, 0);
}

namespace {
// The unit in which the processor loads memory.
constexpr std::size_t kCacheLine = 64;
// Leaves with at most this many elements have all their keys asked for
// before a search; in larger ones, most keys go untouched.
constexpr std::size_t kPrefetchLeafKeys = 16;
}  // namespace

void PageView::prefetchBranchKeys() const {
  if (count_ == 0) return;
  const std::byte* first = data_ + kPageHeaderSize;
  const std::byte* last = first + (count_ - 1) * kBranchElementSize;
  const std::uint64_t from = kPageHeaderSize + LoadU32(first + kBranchPosOffset);
  const std::uint64_t to = kPageHeaderSize + (count_ - 1) * kBranchElementSize +
                           LoadU32(last + kBranchPosOffset) + LoadU32(last + kBranchKeySizeOffset);
  for (std::uint64_t at = from; at < to && at < size_; at += kCacheLine) {
    __builtin_prefetch(data_ + at);
  }
}

std::size_t PageView::LowerBound(std::string_view key) const {
  std::size_t lo = 0;
  std::size_t hi = count_;
  const bool leaf_page = is_leaf();
  // Each probe of the search is likely a cache miss of its own on a page
  // just reached, and each depends on the one before: have the keys loaded
  // at once instead. A branch's keys lie in one run after its elements; a
  // leaf's lie between its values.
  if (is_branch()) {
    prefetchBranchKeys();
  } else if (leaf_page && count_ <= kPrefetchLeafKeys) {
    PrefetchLeafKeys(0, count_);
  }
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    const std::string_view k = leaf_page ? leaf_key(mid) : branch(mid).key;
    if (k < key) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

}  // namespace pomly::engine
