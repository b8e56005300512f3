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

  // Element i (i < count()) of a leaf or branch page.
  [[nodiscard]] LeafElement leaf(std::size_t i) const;
  [[nodiscard]] BranchElement branch(std::size_t i) const;
  [[nodiscard]] std::string_view leaf_key(std::size_t i) const;

  // Index of the first element whose key is not less than key (count() when none).
  [[nodiscard]] std::size_t LowerBound(std::string_view key) const;

 private:
  [[noreturn]] void bad(const char* what) const;
  const std::byte* data_ = nullptr;
  std::size_t size_ = 0;
  PageId where_ = 0;
  std::uint16_t count_ = 0;
};

// Page id of a mapped file, checked against the high-water mark and the
// readable part of the file (data_pages pages from base): its header must
// name it and its overflow must stay inside both limits. Throws kCorrupt.
[[nodiscard]] PageView ReadPage(const std::byte* base, std::uint32_t page_size,
                                std::uint64_t data_pages, PageId high_water, PageId id);

[[nodiscard]] inline std::string_view AsChars(const std::byte* p, std::size_t n) {
  return {reinterpret_cast<const char*>(p), n};
}

}  // namespace pomly::engine
