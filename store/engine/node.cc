// The commit side of a bucket: merging nodes that lost elements, splitting
// big ones, and writing changed nodes to new pages (or, for a small nested
// bucket, into an inline value in its parent).
#include <cstring>

#include "store/engine/impl.h"

namespace pomly::engine {

namespace {

std::size_t elementBytes(const Inode& in, bool leaf) {
  return leaf ? LeafElementBytes(in.key.size(), in.value.size())
              : BranchElementBytes(in.key.size());
}

std::size_t nodeBytes(const Node* n) {
  std::size_t size = kPageHeaderSize;
  for (const Inode& in : n->inodes) size += elementBytes(in, n->leaf);
  return size;
}

// Writes elements [begin, end) as a page body: the element array from offset
// 16 of page, then keys (and values) in element order.
void writeElements(std::byte* page, const Inode* begin, const Inode* end, bool leaf) {
  const std::size_t count = static_cast<std::size_t>(end - begin);
  std::byte* elem = page + kPageHeaderSize;
  std::byte* data = elem + count * kLeafElementSize;
  for (const Inode* in = begin; in != end; ++in, elem += kLeafElementSize) {
    const auto pos = static_cast<std::uint32_t>(data - elem);
    if (leaf) {
      StoreU32(elem + kLeafFlagsOffset, in->flags);
      StoreU32(elem + kLeafPosOffset, pos);
      StoreU32(elem + kLeafKeySizeOffset, static_cast<std::uint32_t>(in->key.size()));
      StoreU32(elem + kLeafValueSizeOffset, static_cast<std::uint32_t>(in->value.size()));
    } else {
      StoreU32(elem + kBranchPosOffset, pos);
      StoreU32(elem + kBranchKeySizeOffset, static_cast<std::uint32_t>(in->key.size()));
      StoreU64(elem + kBranchChildOffset, in->pgid);
    }
    if (!in->key.empty()) std::memcpy(data, in->key.data(), in->key.size());
    data += in->key.size();
    if (leaf) {
      if (!in->value.empty()) std::memcpy(data, in->value.data(), in->value.size());
      data += in->value.size();
    }
  }
}

void writeHeader(std::byte* page, PageId id, std::uint16_t flags, std::size_t count,
                 std::size_t overflow) {
  StoreU64(page + kPageIdOffset, id);
  StoreU16(page + kPageFlagsOffset, flags);
  StoreU16(page + kPageCountOffset, static_cast<std::uint16_t>(count));
  StoreU32(page + kPageOverflowOffset, static_cast<std::uint32_t>(overflow));
}

// The page a node was read from; for a node made by this transaction, the
// nearest ancestor's.
PageId pageOf(const Node* n) {
  while (n != nullptr && n->pgid == 0) n = n->parent;
  return n != nullptr ? n->pgid : 0;
}

// A writer keeps a node's keys in order: it inserts where a search puts the
// key and never edits a page whose keys are out of order. Keys still come out
// of order where a damaged branch key doesn't bound its child (a child split
// or merged across it): such a node is refused rather than written, so the
// commit leaves the file as it was.
void checkOrder(const Node* n) {
  for (std::size_t i = 1; i < n->inodes.size(); ++i) {
    if (!(n->inodes[i - 1].key < n->inodes[i].key)) ThrowCorrupt(kFmtKeyOrder, pageOf(n));
  }
}

}  // namespace

// Splits an oversized node in two while the transaction runs, so inserts stay
// cheap; the parent (a new root if needed) gains the right half.
void BucketImpl::split(Node* n) {
  const std::size_t mid = n->inodes.size() / 2;
  Node* right = tx->NewNode(this, n->parent, n->leaf);
  right->inodes.reserve(kMaxNodeElements + 1);
  right->inodes.assign(n->inodes.begin() + static_cast<std::ptrdiff_t>(mid), n->inodes.end());
  n->inodes.resize(mid);
  if (!n->leaf) {
    for (Inode& in : right->inodes) {
      if (in.child) in.child->parent = right;
    }
  }
  Inode sep;
  sep.key = right->inodes.front().key;
  sep.child = right;
  if (!n->parent) {
    Node* root = tx->NewNode(this, nullptr, false);
    Inode left;
    left.key = n->inodes.front().key;
    left.child = n;
    left.pgid = n->pgid;
    root->inodes = {left, sep};
    n->parent = root;
    right->parent = root;
    root_node_ = root;
  } else {
    Node* up = n->parent;
    const std::size_t i = indexIn(up, n);
    up->inodes.insert(up->inodes.begin() + static_cast<std::ptrdiff_t>(i) + 1, sep);
    if (up->inodes.size() > kMaxNodeElements) split(up);
  }
  ++mod;
}

void BucketImpl::markUnbalanced(Node* n) {
  if (!n->unbalanced) {
    n->unbalanced = true;
    unbalanced_.push_back(n);
  }
}

void BucketImpl::rebalance() {
  for (std::size_t i = 0; i < unbalanced_.size(); ++i) {
    Node* n = unbalanced_[i];
    if (n->unbalanced && !n->removed) rebalanceNode(n);
  }
  unbalanced_.clear();
}

// A node that lost elements and is now under a quarter page (or has too few
// elements) is merged with a sibling; an empty one is dropped; a root branch
// with one child gives way to that child.
void BucketImpl::rebalanceNode(Node* n) {
  n->unbalanced = false;
  if (n->removed) return;
  const std::size_t min_elements = n->leaf ? 1 : 2;
  if (nodeBytes(n) > tx->page_size / 4 && n->inodes.size() >= min_elements) return;

  if (!n->parent) {
    if (!n->leaf && n->inodes.empty()) {
      n->leaf = true;
    } else if (!n->leaf && n->inodes.size() == 1) {
      Node* child = materializeChild(n, 0);
      child->parent = nullptr;
      root_node_ = child;
      if (n->pgid != 0) tx->FreePage(n->pgid, n->overflow);
      n->pgid = 0;
      n->removed = true;
      rebalanceNode(child);
    }
    return;
  }

  Node* up = n->parent;
  if (n->inodes.empty()) {
    up->inodes.erase(up->inodes.begin() + static_cast<std::ptrdiff_t>(indexIn(up, n)));
    if (n->pgid != 0) tx->FreePage(n->pgid, n->overflow);
    n->pgid = 0;
    n->removed = true;
    ++mod;
    rebalanceNode(up);
    return;
  }
  if (up->inodes.size() < 2) {
    rebalanceNode(up);
    return;
  }

  const std::size_t i = indexIn(up, n);
  const std::size_t right_index = i == 0 ? 1 : i;
  Node* left = i == 0 ? n : materializeChild(up, i - 1);
  Node* right = i == 0 ? materializeChild(up, 1) : n;
  if (left->leaf != right->leaf) {
    ThrowCorrupt(kFmtBadPageLayout, right->pgid, "sibling pages of different kinds");
  }
  for (Inode& in : right->inodes) {
    if (in.child) in.child->parent = left;
  }
  left->inodes.insert(left->inodes.end(), right->inodes.begin(), right->inodes.end());
  right->inodes.clear();
  right->removed = true;
  up->inodes.erase(up->inodes.begin() + static_cast<std::ptrdiff_t>(right_index));
  if (right->pgid != 0) tx->FreePage(right->pgid, right->overflow);
  right->pgid = 0;
  ++mod;
  rebalanceNode(up);
}

bool BucketImpl::inlineable() const {
  if (!root_node_->leaf) return false;
  std::size_t size = kBucketHeaderSize;
  for (const Inode& in : root_node_->inodes) {
    if ((in.flags & kBucketLeafFlag) != 0) return false;
    size += LeafElementBytes(in.key.size(), in.value.size());
    if (size > tx->page_size / 4) return false;
  }
  return true;
}

void BucketImpl::Spill() {
  for (auto& [child_name, child] : children_) {
    child->Spill();
    if (!child->Value().empty()) putRaw(child_name, child->Value(), kBucketLeafFlag);
  }
  if (!root_node_) return;  // unchanged
  rebalance();

  if (!top_level_ && inlineable()) {
    checkOrder(root_node_);
    if (root_node_->pgid != 0) tx->FreePage(root_node_->pgid, root_node_->overflow);
    root_node_->pgid = 0;
    const auto& inodes = root_node_->inodes;
    const std::size_t size = kBucketHeaderSize + nodeBytes(root_node_);
    std::byte* v = tx->arena.Alloc(size);
    std::memset(v, 0, size);
    StoreU64(v + kBucketRootOffset, 0);
    StoreU64(v + kBucketSequenceOffset, sequence_);
    std::byte* page = v + kBucketHeaderSize;
    writeHeader(page, 0, kLeafPage, inodes.size(), 0);
    writeElements(page, inodes.data(), inodes.data() + inodes.size(), true);
    root_pgid_ = 0;
    value_ = AsChars(v, size);
    return;
  }

  std::vector<Chunk> chunks = spillNode(root_node_);
  while (chunks.size() > 1) {
    Node* root = tx->NewNode(this, nullptr, false);
    for (const Chunk& c : chunks) {
      Inode in;
      in.key = c.key;
      in.pgid = c.id;
      root->inodes.push_back(in);
    }
    chunks = spillNode(root);
  }
  root_pgid_ = chunks.front().id;
  std::byte* v = tx->arena.Alloc(kBucketHeaderSize);
  StoreU64(v + kBucketRootOffset, root_pgid_);
  StoreU64(v + kBucketSequenceOffset, sequence_);
  value_ = AsChars(v, kBucketHeaderSize);
}

std::string_view BucketImpl::Value() { return value_; }

// Writes a node (children first) to newly allocated pages and returns one
// chunk per page run it took: its id and first key, for the parent's element.
std::vector<BucketImpl::Chunk> BucketImpl::spillNode(Node* n) {
  if (!n->leaf) {
    std::vector<Inode> rebuilt;
    rebuilt.reserve(n->inodes.size());
    for (const Inode& in : n->inodes) {
      if (!in.child) {
        Inode copy;
        copy.key = in.key;
        copy.pgid = in.pgid;
        rebuilt.push_back(copy);
        continue;
      }
      for (const Chunk& c : spillNode(in.child)) {
        Inode copy;
        copy.key = c.key;
        copy.pgid = c.id;
        rebuilt.push_back(copy);
      }
    }
    n->inodes.swap(rebuilt);
  }
  checkOrder(n);
  if (n->pgid != 0) tx->FreePage(n->pgid, n->overflow);
  n->pgid = 0;

  // Cut the elements into pages: fill each page before starting the next. A
  // branch page keeps at least two elements (using overflow pages if its keys
  // are huge), so every level above has fewer pages and the tree ends in one root.
  const std::size_t psz = tx->page_size;
  const auto& inodes = n->inodes;
  const std::size_t min_elements = n->leaf ? 1 : 2;
  std::vector<std::size_t> cuts{0};  // first element of each chunk
  std::size_t size = kPageHeaderSize;
  for (std::size_t i = 0; i < inodes.size(); ++i) {
    const std::size_t es = elementBytes(inodes[i], n->leaf);
    if (i - cuts.back() >= min_elements &&
        (size + es > psz || i - cuts.back() >= kMaxPageElements)) {
      cuts.push_back(i);
      size = kPageHeaderSize;
    }
    size += es;
  }
  if (cuts.size() > 1 && inodes.size() - cuts.back() < min_elements) cuts.pop_back();
  // A leaf that just overflowed one page because of an insert in its middle
  // is split in half rather than left full, so the next insert there doesn't
  // split again. Appends (only the tail is new) keep full pages.
  if (n->leaf && cuts.size() == 2) {
    bool new_in_first = false;
    for (std::size_t i = 0; i < cuts[1] && !new_in_first; ++i) new_in_first = inodes[i].stamp != 0;
    if (new_in_first) {
      const std::size_t total = nodeBytes(n) - kPageHeaderSize;
      std::size_t acc = 0;
      std::size_t mid = 0;
      while (mid + 1 < inodes.size() && acc + elementBytes(inodes[mid], true) <= total / 2) {
        acc += elementBytes(inodes[mid], true);
        ++mid;
      }
      if (mid == 0) mid = 1;
      if (kPageHeaderSize + acc <= psz && kPageHeaderSize + (total - acc) <= psz) cuts[1] = mid;
    }
  }
  cuts.push_back(inodes.size());

  std::vector<Chunk> chunks;
  chunks.reserve(cuts.size() - 1);
  for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
    const Inode* begin = inodes.data() + cuts[c];
    const Inode* end = inodes.data() + cuts[c + 1];
    std::size_t bytes = kPageHeaderSize;
    for (const Inode* in = begin; in != end; ++in) bytes += elementBytes(*in, n->leaf);
    const std::size_t pages = (bytes + psz - 1) / psz;
    const PageId id = tx->Allocate(pages);
    std::byte* page = tx->DirtyPages(id, pages, bytes);
    writeHeader(page, id, n->leaf ? kLeafPage : kBranchPage, static_cast<std::size_t>(end - begin),
                pages - 1);
    writeElements(page, begin, end, n->leaf);
    chunks.push_back(Chunk{id, begin == end ? std::string_view() : begin->key});
  }
  return chunks;
}

}  // namespace pomly::engine
