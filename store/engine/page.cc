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

std::size_t PageView::LowerBound(std::string_view key) const {
  std::size_t lo = 0;
  std::size_t hi = count_;
  const bool leaf_page = is_leaf();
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
