// A walk over every page a tree reaches, nested buckets included, marking each
// page once. Used to rebuild a missing freelist and by the consistency check.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "store/engine/page.h"

namespace pomly::engine {

class PageWalker {
 public:
  // read returns the page with the given id (bounds-checked). With
  // check_order, keys must ascend within every page, and every key below a
  // branch element must be at least that element's key and less than the
  // next one's: a search for a key that lies elsewhere would not find it,
  // and a writer would carry the damage into the pages it writes.
  PageWalker(std::function<PageView(PageId)> read, PageId high_water, bool check_order);

  // Walks the top-level bucket rooted at root. Throws kCorrupt for a page
  // reached twice, a page of the wrong kind or a malformed bucket value.
  void WalkRoot(PageId root);
  // Marks pages first .. first+n-1 (for freelist pages); throws kCorrupt when
  // one is marked already.
  void Mark(PageId first, std::uint64_t n);
  [[nodiscard]] bool seen(PageId id) const { return seen_[id]; }

 private:
  // The keys a page may hold: from lower (included) to upper (excluded);
  // an unset end is open. A bucket's root page has no bounds.
  struct KeyBounds {
    std::optional<std::string_view> lower;
    std::optional<std::string_view> upper;
    [[nodiscard]] bool Admits(std::string_view key) const {
      return (!lower || !(key < *lower)) && (!upper || key < *upper);
    }
  };
  void walkPage(PageId id, std::size_t depth, const KeyBounds& bounds);
  void walkValue(std::string_view name, std::string_view value, std::size_t depth);
  void walkLeaf(const PageView& page, std::size_t depth, const KeyBounds& bounds);

  std::function<PageView(PageId)> read_;
  std::vector<bool> seen_;
  bool check_order_;
};

}  // namespace pomly::engine
