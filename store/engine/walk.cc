/*
 * Walks a tree depth first from its root page and throws at the first fault. walkPage marks a
 * page, then descends into a branch's children or gives a leaf to walkLeaf; walkLeaf passes nested
 * bucket values to walkValue, which goes back to walkPage or walkLeaf. The marks in seen_ stay
 * from call to call, so a page that two roots share, or that a Mark call took before, counts as
 * reached twice.
 */
#include "store/engine/walk.h"

#include "store/engine/errors.h"
#include "store/engine/impl.h"

namespace pomly::engine {

namespace {
// Nested buckets plus tree levels; far beyond anything real, small enough for the stack.
constexpr std::size_t kMaxWalkDepth = 1024;
}  // namespace

PageWalker::PageWalker(std::function<PageView(PageId)> read, PageId high_water, bool check_order)
    : read_(std::move(read)), seen_(high_water, false), check_order_(check_order) {}

void PageWalker::WalkRoot(PageId root) { walkPage(root, 0, {}); }

void PageWalker::Mark(PageId first, std::uint64_t n) {
  for (std::uint64_t i = 0; i < n; ++i) {
    const PageId id = first + i;
    if (id >= seen_.size()) ThrowCorrupt(kFmtPageOutOfRange, id, seen_.size());
    if (seen_[id]) ThrowCorrupt(kFmtPageCycle, id);
    seen_[id] = true;
  }
}

void PageWalker::walkPage(PageId id, std::size_t depth, const KeyBounds& bounds) {
  if (depth > kMaxWalkDepth) ThrowCorrupt(kFmtTooDeep, kMaxWalkDepth);
  const PageView page = read_(id);
  if (!page.is_branch() && !page.is_leaf()) {
    ThrowCorrupt(kFmtInvalidPageType, id, page.flags());
  }
  // Marking comes before the descent, so a child that leads back here throws instead of recursing
  // on. Page 7 with overflow 2 marks 7, 8 and 9.
  Mark(id, std::uint64_t{page.overflow()} + 1);
  if (page.is_leaf()) {
    walkLeaf(page, depth, bounds);
    return;
  }
  if (page.count() == 0) ThrowCorrupt(kFmtBadPageLayout, id, "branch without elements");
  for (std::size_t i = 0; i < page.count(); ++i) {
    const BranchElement e = page.branch(i);
    if (check_order_ && ((i > 0 && !(page.branch(i - 1).key < e.key)) || !bounds.Admits(e.key))) {
      ThrowCorrupt(kFmtKeyOrder, id);
    }
    // Child i holds the keys from its element's up to the next element's
    // (the last child: up to this page's own upper bound).
    KeyBounds child{e.key, bounds.upper};
    // With keys a and f under upper bound m, child 0 gets a to f and child 1 gets f to m.
    if (i + 1 < page.count()) child.upper = page.branch(i + 1).key;
    walkPage(e.child, depth + 1, child);
  }
}

void PageWalker::walkLeaf(const PageView& page, std::size_t depth, const KeyBounds& bounds) {
  for (std::size_t i = 0; i < page.count(); ++i) {
    const LeafElement e = page.leaf(i);
    if (check_order_ && ((i > 0 && !(page.leaf_key(i - 1) < e.key)) || !bounds.Admits(e.key))) {
      ThrowCorrupt(kFmtKeyOrder, page.where());
    }
    if (e.is_bucket()) walkValue(e.key, e.value, depth + 1);
  }
}

void PageWalker::walkValue(std::string_view name, std::string_view value, std::size_t depth) {
  if (depth > kMaxWalkDepth) ThrowCorrupt(kFmtTooDeep, kMaxWalkDepth);
  if (value.size() < kBucketHeaderSize) ThrowCorrupt(kFmtBadBucketValue, name);
  const auto* bytes = reinterpret_cast<const std::byte*>(value.data());
  const PageId root = LoadU64(bytes + kBucketRootOffset);
  if (root != 0) {
    walkPage(root, depth, {});
    return;
  }
  // A zero root means the bucket's leaf lies inside the value; it has no page of its own, so
  // nothing is marked.
  walkLeaf(InlineBucketPage(name, value), depth, {});
}

}  // namespace pomly::engine
