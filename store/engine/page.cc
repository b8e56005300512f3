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

PageView ReadPage(const std::byte* base, std::uint32_t page_size, std::uint64_t data_pages,
                  PageId high_water, PageId id) {
  if (id >= high_water) ThrowCorrupt(kFmtPageOutOfRange, id, high_water);
  if (id >= data_pages) ThrowCorrupt(kFmtPageBeyondFile, id);
  const std::byte* p = base + id * page_size;
  if (LoadU64(p + kPageIdOffset) != id) {
    ThrowCorrupt(kFmtBadPageLayout, id, "header names another page");
  }
  const std::uint64_t overflow = LoadU32(p + kPageOverflowOffset);
  if (overflow >= high_water - id) ThrowCorrupt(kFmtPageOutOfRange, id + overflow, high_water);
  if (overflow >= data_pages - id) ThrowCorrupt(kFmtPageBeyondFile, id + overflow);
  return PageView(p, (overflow + 1) * page_size, id);
}

void PageView::bad(const char* what) const { ThrowCorrupt(kFmtBadPageLayout, where_, what); }

LeafElement PageView::leaf(std::size_t i) const {
  const std::byte* e = data_ + kPageHeaderSize + i * kLeafElementSize;
  const std::uint64_t start = kPageHeaderSize + i * kLeafElementSize + LoadU32(e + kLeafPosOffset);
  const std::uint64_t ksize = LoadU32(e + kLeafKeySizeOffset);
  const std::uint64_t vsize = LoadU32(e + kLeafValueSizeOffset);
  if (start + ksize + vsize > size_) bad("leaf element outside the page");
  return LeafElement{AsChars(data_ + start, ksize), AsChars(data_ + start + ksize, vsize),
                     LoadU32(e + kLeafFlagsOffset)};
}

std::string_view PageView::leaf_key(std::size_t i) const {
  const std::byte* e = data_ + kPageHeaderSize + i * kLeafElementSize;
  const std::uint64_t start = kPageHeaderSize + i * kLeafElementSize + LoadU32(e + kLeafPosOffset);
  const std::uint64_t ksize = LoadU32(e + kLeafKeySizeOffset);
  if (start + ksize > size_) bad("leaf key outside the page");
  return AsChars(data_ + start, ksize);
}

BranchElement PageView::branch(std::size_t i) const {
  const std::byte* e = data_ + kPageHeaderSize + i * kBranchElementSize;
  const std::uint64_t start =
      kPageHeaderSize + i * kBranchElementSize + LoadU32(e + kBranchPosOffset);
  const std::uint64_t ksize = LoadU32(e + kBranchKeySizeOffset);
  if (start + ksize > size_) bad("branch key outside the page");
  return BranchElement{AsChars(data_ + start, ksize), LoadU64(e + kBranchChildOffset)};
}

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
