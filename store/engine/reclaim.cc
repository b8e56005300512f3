// Reclaiming the pages of a deleted bucket. The walk follows the bucket as
// the deleting transaction sees it: its nodes where it has changed them, the
// file's pages elsewhere, and the current state of nested buckets it opened.
// Every page is freed once; one reached twice means a damaged file.
#include "store/engine/impl.h"

namespace pomly::engine {

namespace {
// Nested buckets and tree levels below the deleted bucket; beyond this the
// file is damaged.
constexpr std::size_t kMaxFreeDepth = 1024;
}  // namespace

void BucketImpl::freeAll(std::unordered_set<PageId>& seen, std::size_t depth) {
  if (depth > kMaxFreeDepth) ThrowCorrupt(kFmtTooDeep, kMaxFreeDepth);
  if (root_node_) {
    freeNode(root_node_, seen, depth);
  } else if (root_pgid_ != 0) {
    freePage(tx, this, root_pgid_, seen, depth);
  } else {
    for (std::size_t i = 0; i < inline_page_.count(); ++i) {
      const LeafElement e = inline_page_.leaf(i);
      if (e.is_bucket()) freeNested(tx, this, e.key, e.value, seen, depth + 1);
    }
  }
}

void BucketImpl::freeNode(Node* n, std::unordered_set<PageId>& seen, std::size_t depth) {
  if (depth > kMaxFreeDepth) ThrowCorrupt(kFmtTooDeep, kMaxFreeDepth);
  if (n->pgid != 0) {
    if (!seen.insert(n->pgid).second) ThrowCorrupt(kFmtPageCycle, n->pgid);
    tx->FreePage(n->pgid, n->overflow);
  }
  for (const Inode& in : n->inodes) {
    if (!n->leaf) {
      if (in.child) {
        freeNode(in.child, seen, depth + 1);
      } else {
        freePage(tx, this, in.pgid, seen, depth + 1);
      }
    } else if ((in.flags & kBucketLeafFlag) != 0) {
      freeNested(tx, this, in.key, in.value, seen, depth + 1);
    }
  }
}

void BucketImpl::freePage(TxImpl* tx, BucketImpl* ctx, PageId id, std::unordered_set<PageId>& seen,
                          std::size_t depth) {
  if (depth > kMaxFreeDepth) ThrowCorrupt(kFmtTooDeep, kMaxFreeDepth);
  if (!seen.insert(id).second) ThrowCorrupt(kFmtPageCycle, id);
  const PageView page = tx->TreePage(id);
  tx->FreePage(id, page.overflow());
  for (std::size_t i = 0; i < page.count(); ++i) {
    if (page.is_branch()) {
      freePage(tx, ctx, page.branch(i).child, seen, depth + 1);
    } else {
      const LeafElement e = page.leaf(i);
      if (e.is_bucket()) freeNested(tx, ctx, e.key, e.value, seen, depth + 1);
    }
  }
}

void BucketImpl::freeNested(TxImpl* tx, BucketImpl* ctx, std::string_view key,
                            std::string_view value, std::unordered_set<PageId>& seen,
                            std::size_t depth) {
  if (ctx) {
    if (const auto it = ctx->children_.find(key); it != ctx->children_.end()) {
      it->second->freeAll(seen, depth);
      return;
    }
  }
  // Not opened in this transaction: read its value as stored.
  BucketImpl* b = tx->NewBucket(nullptr, key, value);
  b->freeAll(seen, depth);
}

}  // namespace pomly::engine
