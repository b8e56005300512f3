// Buckets: finding keys through branch and leaf pages (or the nodes a writer
// has made of them), and the changes a writer makes to them.
#include <algorithm>

#include "store/engine/impl.h"

namespace pomly::engine {

namespace {

// Index of the first inode whose key is not less than key.
std::size_t lowerBound(const std::vector<Inode>& inodes, std::string_view key) {
  // Returns inodes.size() when every key is less, 0 for an empty node, so callers must check the
  // range before they use the index.
  const auto it = std::lower_bound(inodes.begin(), inodes.end(), key,
                                   [](const Inode& in, std::string_view k) { return in.key < k; });
  return static_cast<std::size_t>(it - inodes.begin());
}

// The node goes first: once a writer has made one, the page it came from no longer shows the
// changes.
std::size_t lowerBound(const Frame& f, std::string_view key) {
  return f.node ? lowerBound(f.node->inodes, key) : f.page.LowerBound(key);
}

bool isBucketAt(const Frame& f, std::size_t i) {
  if (f.node) return (f.node->inodes[i].flags & kBucketLeafFlag) != 0;
  return f.page.leaf(i).is_bucket();
}

}  // namespace

// The limit ends a descent through damaged branches that point back up the tree, and keeps the
// write within frames_.
void Path::push(const Frame& f) {
  if (size_ == kMaxDepth) ThrowCorrupt(kFmtTreeTooDeep, kMaxDepth);
  frames_[size_++] = f;
}

// Opens a nested bucket from its stored value: a header with root page and sequence, then, when
// the root is 0, the bucket's whole tree as an inline page. The size check must precede the loads,
// which would otherwise read past a short value.
BucketImpl::BucketImpl(TxImpl* t, BucketImpl* p, std::string_view n, std::string_view value)
    : tx(t), parent(p), name(n), depth_(p ? p->depth_ + 1 : 0) {
  if (depth_ > kMaxBucketDepth) ThrowCorrupt(kFmtTooDeep, kMaxBucketDepth);
  if (value.size() < kBucketHeaderSize) ThrowCorrupt(kFmtBadBucketValue, n);
  const auto* bytes = reinterpret_cast<const std::byte*>(value.data());
  root_pgid_ = LoadU64(bytes + kBucketRootOffset);
  sequence_ = LoadU64(bytes + kBucketSequenceOffset);
  if (root_pgid_ == 0) inline_page_ = InlineBucketPage(n, value);
  // A nested bucket rooted at an ancestor's page would contain itself without end. Root 0 is
  // exempt, since an inline bucket may well sit inside another inline one.
  for (const BucketImpl* up = p; up != nullptr; up = up->parent) {
    if (root_pgid_ != 0 && up->root_pgid_ == root_pgid_) ThrowCorrupt(kFmtPageCycle, root_pgid_);
  }
}

BucketImpl::BucketImpl(TxImpl* t, PageId root, std::uint64_t sequence)
    : tx(t), parent(nullptr), root_pgid_(root), sequence_(sequence), top_level_(true) {}

// Reaches the handles opened so far, at every depth; a nested bucket that was never opened has no
// handle to mark.
void BucketImpl::MarkDeleted() {
  deleted_ = true;
  for (auto& [n, child] : children_) child->MarkDeleted();
}

// Leaves the index to the caller. The order matters: a root node holds this transaction's changes,
// while root_pgid_ and inline_page_ still describe the tree as it was read.
Frame BucketImpl::RootFrame() {
  Frame f;
  if (root_node_) {
    f.node = root_node_;
  } else if (root_pgid_ != 0) {
    f.page = tx->TreePage(root_pgid_);
  } else {
    f.page = inline_page_;
  }
  return f;
}

Frame BucketImpl::ChildFrame(Frame& parent_frame) {
  // An empty branch ends up here from either side: SeekPath arrives with index 0 of 0, and a
  // cursor going to the last child with index -1.
  if (parent_frame.index < 0 ||
      static_cast<std::size_t>(parent_frame.index) >= parent_frame.count()) {
    const PageId where = parent_frame.node ? parent_frame.node->pgid : parent_frame.page.where();
    ThrowCorrupt(kFmtBadPageLayout, where, "branch without elements");
  }
  const auto i = static_cast<std::size_t>(parent_frame.index);
  Frame f;
  if (parent_frame.node) {
    const Inode& in = parent_frame.node->inodes[i];
    // A child node takes precedence over in.pgid, whose page lacks the changes made to that child.
    if (in.child) {
      f.node = in.child;
    } else {
      f.page = tx->TreePage(in.pgid);
    }
  } else {
    f.page = tx->TreePage(parent_frame.page.branch(i).child);
  }
  return f;
}

// Leaves the path at the leaf where key is or would be inserted. The leaf index may equal count(),
// even if a later leaf has greater keys, so callers check the range and compare the key
// themselves.
void BucketImpl::SeekPath(std::string_view key, Path& path) {
  path.clear();
  path.push(RootFrame());
  for (;;) {
    Frame& f = path.back();
    std::size_t i = lowerBound(f, key);
    if (f.leaf()) {
      f.index = static_cast<std::ptrdiff_t>(i);
      return;
    }
    // The child holding key is the last one whose first key is not greater.
    if (i == f.count() || f.key(i) != key) {
      // With branch keys b, f, m: g gives 2 and steps back to f, f itself stays at 1, and q gives
      // 3 and steps back to m. A key below b stays at 0, so the first child also takes keys less
      // than its own branch key.
      if (i > 0) --i;
    }
    // Set before the call below, because ChildFrame picks the child by this index.
    f.index = static_cast<std::ptrdiff_t>(i);
    path.push(ChildFrame(f));
  }
}

// A nested bucket's name reads as absent, so its raw value never gets out this way. The result is
// a view, not a copy.
std::optional<std::string_view> BucketImpl::Get(std::string_view key) {
  Path path;
  SeekPath(key, path);
  const Frame& f = path.back();
  const auto i = static_cast<std::size_t>(f.index);
  if (i >= f.count()) return std::nullopt;
  if (f.node) {
    const Inode& in = f.node->inodes[i];
    if (in.key != key || (in.flags & kBucketLeafFlag) != 0) return std::nullopt;
    return in.value;
  }
  const LeafElement e = f.page.leaf(i);
  if (e.key != key || e.is_bucket()) return std::nullopt;
  return e.value;
}

BucketImpl* BucketImpl::Child(std::string_view child_name) {
  // One handle per name matters: a second one, opened from the stored value, would miss changes
  // held in the first one's nodes.
  if (const auto it = children_.find(child_name); it != children_.end()) return it->second;
  Path path;
  SeekPath(child_name, path);
  const Frame& f = path.back();
  const auto i = static_cast<std::size_t>(f.index);
  if (i >= f.count()) return nullptr;
  std::string_view key;
  std::string_view value;
  if (f.node) {
    const Inode& in = f.node->inodes[i];
    if ((in.flags & kBucketLeafFlag) == 0) return nullptr;
    key = in.key;
    value = in.value;
  } else {
    const LeafElement e = f.page.leaf(i);
    if (!e.is_bucket()) return nullptr;
    key = e.key;
    value = e.value;
  }
  // The search may have stopped at the next greater key, which can be a bucket too.
  if (key != child_name) return nullptr;
  return openChild(key, value);
}

BucketImpl* BucketImpl::openChild(std::string_view key, std::string_view value) {
  BucketImpl* b = tx->NewBucket(this, key, value);
  // Registering the handle lets later lookups share it and lets MarkDeleted reach it.
  children_.emplace(key, b);
  return b;
}

// Keeps the elements in page order, so an index found on the page is valid in the node as well.
// Put and DeleteAt rely on this.
Node* BucketImpl::nodeFromPage(const PageView& page, Node* parent_node) {
  Node* n = tx->NewNode(this, parent_node, page.is_leaf());
  n->pgid = page.where();
  n->overflow = n->pgid == 0 ? 0 : page.overflow();
  const std::size_t count = page.count();
  n->inodes.resize(count);
  if (n->leaf) {
    for (std::size_t i = 0; i < count; ++i) {
      const LeafElement e = page.leaf(i);
      Inode& in = n->inodes[i];
      in.key = e.key;
      in.value = e.value;
      in.flags = e.flags;
    }
  } else {
    for (std::size_t i = 0; i < count; ++i) {
      const BranchElement e = page.branch(i);
      n->inodes[i].key = e.key;
      n->inodes[i].pgid = e.child;
    }
  }
  // A writer inserts by binary search and finds its insert again the same
  // way: on keys out of order the two could disagree, so such a page is never
  // edited.
  for (std::size_t i = 1; i < count; ++i) {
    // The strict comparison refuses duplicate keys too.
    if (!(n->inodes[i - 1].key < n->inodes[i].key)) ThrowCorrupt(kFmtKeyOrder, page.where());
  }
  return n;
}

// Turns every page level of the path into a node, top-down, so the leaf can
// be changed.
Node* BucketImpl::materialize(Path& path) {
  // Storing the node in root_node_ makes the next RootFrame start from it; the loop below links
  // each lower node into its parent for ChildFrame in the same way.
  if (!path[0].node) {
    root_node_ = nodeFromPage(path[0].page, nullptr);
    path[0].node = root_node_;
  }
  for (std::size_t d = 1; d < path.size(); ++d) {
    if (path[d].node) continue;
    Node* up = path[d - 1].node;
    Inode& in = up->inodes[static_cast<std::size_t>(path[d - 1].index)];
    // Another path may have made this child already. Replacing it would lose the changes it holds.
    if (!in.child) in.child = nodeFromPage(path[d].page, up);
    path[d].node = in.child;
  }
  return path.back().node;
}

Node* BucketImpl::materializeChild(Node* parent_node, std::size_t i) {
  Inode& in = parent_node->inodes[i];
  if (!in.child) in.child = nodeFromPage(tx->TreePage(in.pgid), parent_node);
  return in.child;
}

// Every argument and kind check comes before materialize, so a refused Put leaves the tree as it
// was.
void BucketImpl::Put(std::string_view key, std::string_view value) {
  tx->CheckWritable();
  if (key.empty()) Throw(kErrKeyRequired);
  if (key.size() > kMaxKeySize) Throw(kErrKeyTooLarge);
  if (value.size() > kMaxValueSize) Throw(kErrValueTooLarge);
  Path path;
  SeekPath(key, path);
  Frame& f = path.back();
  const auto i = static_cast<std::size_t>(f.index);
  const bool exact = i < f.count() && f.key(i) == key;
  if (exact && isBucketAt(f, i)) Throw(kErrIncompatibleValue);
  Node* leaf = materialize(path);
  if (exact) {
    // Only the value changes. The entry keeps its stamp, so a cursor already under way still shows
    // it, with the new value.
    leaf->inodes[i].value = tx->arena.Copy(value);
  } else {
    Inode in;
    in.key = tx->arena.Copy(key);
    in.value = tx->arena.Copy(value);
    // Cursors skip entries stamped after their start: one started at stamp 5 does not show an
    // entry stamped 6.
    in.stamp = ++tx->stamp;
    leaf->inodes.insert(leaf->inodes.begin() + static_cast<std::ptrdiff_t>(i), in);
  }
  // Tells cursors that their paths are out of date, so that they search for their key again.
  ++mod;
  if (leaf->inodes.size() > kMaxNodeElements) split(leaf);
}

// Stores a nested bucket's value (already in the arena) under its name.
void BucketImpl::putRaw(std::string_view key, std::string_view value, std::uint32_t flags) {
  // Unlike Put, this stores the key without a copy and checks neither sizes nor the kind of an
  // existing entry; CreateBucket does that first.
  Path path;
  SeekPath(key, path);
  Frame& f = path.back();
  const auto i = static_cast<std::size_t>(f.index);
  const bool exact = i < f.count() && f.key(i) == key;
  Node* leaf = materialize(path);
  if (exact) {
    leaf->inodes[i].value = value;
    leaf->inodes[i].flags = flags;
  } else {
    Inode in;
    in.key = key;
    in.value = value;
    in.flags = flags;
    in.stamp = ++tx->stamp;
    leaf->inodes.insert(leaf->inodes.begin() + static_cast<std::ptrdiff_t>(i), in);
  }
  ++mod;
  if (leaf->inodes.size() > kMaxNodeElements) split(leaf);
}

void BucketImpl::Delete(std::string_view key) {
  tx->CheckWritable();
  Path path;
  SeekPath(key, path);
  Frame& f = path.back();
  const auto i = static_cast<std::size_t>(f.index);
  // Deleting an absent key does nothing, and returning here avoids making nodes for an unchanged
  // path.
  if (i >= f.count() || f.key(i) != key) return;
  if (isBucketAt(f, i)) Throw(kErrIncompatibleValue);
  DeleteAt(path);
}

void BucketImpl::DeleteAt(Path& path) {
  // The cast also catches a negative index, which becomes a huge unsigned number. The kind of
  // entry isn't checked here; callers do that.
  if (static_cast<std::size_t>(path.back().index) >= path.back().count()) {
    throw Error("internal error: delete past the end of a leaf");
  }
  Node* leaf = materialize(path);
  leaf->inodes.erase(leaf->inodes.begin() + path.back().index);
  markUnbalanced(leaf);
  // After a cursor's own delete, this makes its Next search for the key, find it gone and take the
  // entry now in that place, so none is skipped.
  ++mod;
}

BucketImpl* BucketImpl::CreateBucket(std::string_view child_name, bool if_absent) {
  tx->CheckWritable();
  if (child_name.empty()) Throw(kErrBucketNameRequired);
  if (child_name.size() > kMaxKeySize) Throw(kErrKeyTooLarge);
  Path path;
  SeekPath(child_name, path);
  Frame& f = path.back();
  const auto i = static_cast<std::size_t>(f.index);
  if (i < f.count() && f.key(i) == child_name) {
    if (!isBucketAt(f, i)) Throw(kErrIncompatibleValue);
    if (!if_absent) Throw(kErrBucketExists);
    const LeafElement e = f.node ? LeafElement{f.node->inodes[i].key, f.node->inodes[i].value,
                                               f.node->inodes[i].flags}
                                 : f.page.leaf(i);
    if (const auto it = children_.find(child_name); it != children_.end()) return it->second;
    return openChild(e.key, e.value);
  }
  // A new bucket is inline and empty: header (0, 0) and a leaf with no elements.
  std::byte* v = tx->arena.Alloc(kEmptyInlineBucketSize);
  // The zero root number is what makes the BucketImpl constructor read the bytes after the header
  // as an inline page.
  std::memset(v, 0, kEmptyInlineBucketSize);
  StoreU16(v + kBucketHeaderSize + kPageFlagsOffset, kLeafPage);
  const std::string_view key = tx->arena.Copy(child_name);
  const std::string_view value = AsChars(v, kEmptyInlineBucketSize);
  putRaw(key, value, kBucketLeafFlag);
  // Opened from what was just stored, not looked up again: the handle exists
  // even where a damaged tree would hide the new key from a search.
  return openChild(key, value);
}

void BucketImpl::DeleteBucket(std::string_view child_name) {
  tx->CheckWritable();
  Path path;
  SeekPath(child_name, path);
  {
    Frame& f = path.back();
    const auto i = static_cast<std::size_t>(f.index);
    if (i >= f.count() || f.key(i) != child_name) Throw(kErrBucketNotFound);
    if (!isBucketAt(f, i)) Throw(kErrIncompatibleValue);
  }
  // Opens the bucket if no handle exists yet, as freeAll and MarkDeleted need one.
  BucketImpl* child = Child(child_name);
  std::unordered_set<PageId> seen;
  child->freeAll(seen, 0);
  child->MarkDeleted();
  // Otherwise a later Child or CreateBucket with this name would return the deleted handle.
  children_.erase(child->name);
  SeekPath(child_name, path);
  const Frame& f = path.back();
  const auto i = static_cast<std::size_t>(f.index);
  // The name was found above, so missing it now is reported as keys out of order instead of
  // deleting some other entry.
  if (i >= f.count() || f.key(i) != child_name) {
    const PageId where = f.node ? f.node->pgid : f.page.where();
    ThrowCorrupt(kFmtKeyOrder, where);
  }
  DeleteAt(path);
}

// Compares node pointers, so the result doesn't depend on keys. Positions shift with inserts and
// erases, so use the index before the parent changes.
std::size_t BucketImpl::indexIn(const Node* parent_node, const Node* child) {
  for (std::size_t i = 0; i < parent_node->inodes.size(); ++i) {
    if (parent_node->inodes[i].child == child) return i;
  }
  throw Error("internal error: node missing from its parent");
}

// --- public handle ---

BucketImpl* Bucket::checked() const {
  // Comes before any use of impl_; a handle without a transaction gives the same error as a closed
  // one.
  if (!tx_ || tx_->closed) Throw(kErrTxClosed);
  impl_->CheckUsable();
  return impl_;
}

std::optional<std::string_view> Bucket::Get(std::string_view key) const {
  return checked()->Get(key);
}
void Bucket::Put(std::string_view key, std::string_view value) { checked()->Put(key, value); }
void Bucket::Delete(std::string_view key) { checked()->Delete(key); }

std::optional<engine::Bucket> Bucket::Child(std::string_view child_name) const {
  BucketImpl* b = checked()->Child(child_name);
  // Empty both for a missing name and for one that holds a plain value.
  if (b == nullptr) return std::nullopt;
  return engine::Bucket(tx_, b);
}
engine::Bucket Bucket::CreateBucket(std::string_view child_name) {
  return engine::Bucket(tx_, checked()->CreateBucket(child_name, false));
}
engine::Bucket Bucket::CreateBucketIfNotExists(std::string_view child_name) {
  return engine::Bucket(tx_, checked()->CreateBucket(child_name, true));
}
void Bucket::DeleteBucket(std::string_view child_name) { checked()->DeleteBucket(child_name); }

void Bucket::ForEach(const std::function<void(const Entry&)>& fn) const {
  // Walking by cursor lets fn change the bucket: keys it adds are not visited, and the walk finds
  // its place again after a change.
  CursorImpl c(checked());
  for (auto e = c.First(); e; e = c.Next()) fn(*e);
}

engine::Cursor Bucket::Cursor() const {
  return engine::Cursor(tx_, std::make_unique<CursorImpl>(checked()));
}

// Answers false for a handle without a transaction, where the other calls throw.
bool Bucket::writable() const { return tx_ && tx_->writable; }

}  // namespace pomly::engine
