// Bounds-checked read access to one page image, in the mapping or inside an
// inline bucket's value. Every element access checks that the element and its
// key and value lie inside the page, so a damaged page gives a kCorrupt error
// instead of a read outside the mapping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "store/engine/format.h"

namespace pomly::engine {

[[nodiscard]] inline std::string_view AsChars(const std::byte* p, std::size_t n) {
  return {reinterpret_cast<const char*>(p), n};
}

struct LeafElement {
  std::string_view key;
  std::string_view value;
  std::uint32_t flags = 0;
  [[nodiscard]] bool is_bucket() const { return (flags & kBucketLeafFlag) != 0; }
};

struct BranchElement {
  std::string_view key;
  PageId child = 0;
};

class PageView {
 public:
  PageView() = default;
  // data holds size bytes: the page and its overflow pages. `where` is the page
  // id used in messages (0 for an inline page). Throws kCorrupt when the
  // element array doesn't fit.
  PageView(const std::byte* data, std::size_t size, PageId where);

  [[nodiscard]] bool valid() const { return data_ != nullptr; }
  [[nodiscard]] PageId where() const { return where_; }
  [[nodiscard]] const std::byte* data() const { return data_; }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] std::uint16_t flags() const { return LoadU16(data_ + kPageFlagsOffset); }
  [[nodiscard]] std::uint16_t count() const { return count_; }
  [[nodiscard]] std::uint32_t overflow() const { return LoadU32(data_ + kPageOverflowOffset); }
  [[nodiscard]] bool is_leaf() const { return flags() == kLeafPage; }
  [[nodiscard]] bool is_branch() const { return flags() == kBranchPage; }

  // Element i (i < count()) of a leaf or branch page. Inline: cursors call
  // these once per step.
  [[nodiscard]] LeafElement leaf(std::size_t i) const {
    const std::byte* e = data_ + kPageHeaderSize + i * kLeafElementSize;
    const std::uint64_t start =
        kPageHeaderSize + i * kLeafElementSize + LoadU32(e + kLeafPosOffset);
    const std::uint64_t ksize = LoadU32(e + kLeafKeySizeOffset);
    const std::uint64_t vsize = LoadU32(e + kLeafValueSizeOffset);
    if (start + ksize + vsize > size_) bad("leaf element outside the page");
    return LeafElement{AsChars(data_ + start, ksize), AsChars(data_ + start + ksize, vsize),
                       LoadU32(e + kLeafFlagsOffset)};
  }
  [[nodiscard]] BranchElement branch(std::size_t i) const {
    const std::byte* e = data_ + kPageHeaderSize + i * kBranchElementSize;
    const std::uint64_t start =
        kPageHeaderSize + i * kBranchElementSize + LoadU32(e + kBranchPosOffset);
    const std::uint64_t ksize = LoadU32(e + kBranchKeySizeOffset);
    if (start + ksize > size_) bad("branch key outside the page");
    return BranchElement{AsChars(data_ + start, ksize), LoadU64(e + kBranchChildOffset)};
  }
  // The child page id of branch element i (i < count()), without the checks
  // on its key that branch() makes.
  [[nodiscard]] PageId branch_child(std::size_t i) const {
    return LoadU64(data_ + kPageHeaderSize + i * kBranchElementSize + kBranchChildOffset);
  }
  [[nodiscard]] std::string_view leaf_key(std::size_t i) const {
    const std::byte* e = data_ + kPageHeaderSize + i * kLeafElementSize;
    const std::uint64_t start =
        kPageHeaderSize + i * kLeafElementSize + LoadU32(e + kLeafPosOffset);
    const std::uint64_t ksize = LoadU32(e + kLeafKeySizeOffset);
    if (start + ksize > size_) bad("leaf key outside the page");
    return AsChars(data_ + start, ksize);
  }

  // Index of the first element whose key is not less than key (count() when none).
  [[nodiscard]] std::size_t LowerBound(std::string_view key) const;

  // Asks the processor to start loading the keys of leaf elements [from, to),
  // so that their cache misses overlap instead of following one another. A
  // hint only: nothing is read but the element headers, and a key placed
  // outside the page is skipped.
  void PrefetchLeafKeys(std::size_t from, std::size_t to) const {
    if (to > count_) to = count_;
    for (std::size_t i = from; i < to; ++i) {
      const std::size_t at = kPageHeaderSize + i * kLeafElementSize;
      const std::uint64_t start = at + LoadU32(data_ + at + kLeafPosOffset);
      if (start < size_) __builtin_prefetch(data_ + start);
    }
  }

 private:
  [[noreturn]] void bad(const char* what) const;
  // PrefetchLeafKeys for all keys of a branch page, as the cache lines they
  // lie in (a hint only, as there).
  void prefetchBranchKeys() const;
  const std::byte* data_ = nullptr;
  std::size_t size_ = 0;
  PageId where_ = 0;
  std::uint16_t count_ = 0;
};

// The page image inside the value of an inline bucket called name (after the
// bucket header): a leaf whose every element lies inside the value. An
// inline page has no page id of its own, so damage is reported in the
// bucket's name: "bucket "sessions" is malformed: ...". Throws kCorrupt.
[[nodiscard]] PageView InlineBucketPage(std::string_view name, std::string_view value);

// Page id of a mapped file, checked against the high-water mark and the
// readable part of the file (data_pages pages from base): its header must
// name it and its overflow must stay inside both limits. Throws kCorrupt.
[[nodiscard]] PageView ReadPage(const std::byte* base, std::uint32_t page_size,
                                std::uint64_t data_pages, PageId high_water, PageId id);

// The checks of ReadPage on a page header at p (page id, then overflow within
// both limits); returns the overflow. For a page read without the mapping.
[[nodiscard]] std::uint32_t CheckPageHeader(const std::byte* p, std::uint64_t data_pages,
                                            PageId high_water, PageId id);

}  // namespace pomly::engine
