// Transactions: snapshot reads, page allocation, and the commit that writes a
// writer's changes to new pages and then switches the meta.
#include <algorithm>
#include <cstring>

#include "store/engine/impl.h"
#include "store/engine/walk.h"

namespace pomly::engine {

TxImpl::TxImpl(std::shared_ptr<DBImpl> d, bool w) : db(std::move(d)), writable(w) {
  db->BeginTx(*this);
  page_size = db->page_size;
  buckets_.emplace_back(this, meta.root, meta.root_sequence);
  root = &buckets_.back();
}

TxImpl::~TxImpl() {
  if (!closed) {
    try {
      Rollback();
    } catch (...) {
      // A rollback only returns pages to memory structures; nothing to report.
    }
  }
}

PageView TxImpl::Page(PageId id) {
  return ReadPage(base_, page_size, data_pages_, snapshot_high_water_, id);
}

PageView TxImpl::TreePage(PageId id) {
  PageView p = Page(id);
  if (!p.is_branch() && !p.is_leaf()) ThrowCorrupt(kFmtInvalidPageType, id, p.flags());
  return p;
}

void TxImpl::PrefetchLeafKeys(PageId id, std::size_t n) const {
  if (id >= data_pages_) return;
  const std::byte* p = base_ + id * page_size;
  if (LoadU16(p + kPageFlagsOffset) != kLeafPage) return;
  n = std::min<std::size_t>(n, LoadU16(p + kPageCountOffset));
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = kPageHeaderSize + i * kLeafElementSize;
    if (at + kLeafElementSize > page_size) break;
    const std::uint64_t start = at + LoadU32(p + at + kLeafPosOffset);
    if (start < page_size) __builtin_prefetch(p + start);
  }
}

// Takes the first run of n free ids, or n ids at the high-water mark (growing
// the mapping and the file first when they would reach its end).
PageId TxImpl::Allocate(std::size_t n) {
  if (!db->free_ids_checked) CheckFreeIds(false);
  {
    std::lock_guard lk(db->free_mu);
    const PageId id = db->freelist.Allocate(n);
    if (id != 0) {
      taken_.emplace_back(id, n);
      return id;
    }
  }
  const PageId id = meta.high_water;
  db->EnsureMapped(id + n + 1);
  meta.high_water += n;
  return id;
}

// Before a handle reuses any page the file listed as free, makes sure that the
// tree of the current meta (this writer's snapshot) reaches none of them: a
// damaged free list would otherwise hand out a live page, and the commit
// would overwrite data that the new meta still points at. It walks every
// page of the tree once, so it runs at the first allocation of a handle and
// only when there are loaded free ids: an open for reading never pays it,
// and later commits of the handle free only pages they replaced themselves.
void TxImpl::CheckFreeIds(bool walk_anyway) {
  std::vector<PageId> free_ids;
  {
    std::lock_guard lk(db->free_mu);
    free_ids = db->freelist.free_ids();
  }
  if (!free_ids.empty() || walk_anyway) {
    PageWalker walker([this](PageId id) { return Page(id); }, snapshot_high_water_, false);
    walker.WalkRoot(snapshot_root_);
    if (snapshot_freelist_ != kNoFreelist) {
      walker.Mark(snapshot_freelist_, std::uint64_t{Page(snapshot_freelist_).overflow()} + 1);
    }
    // Lowest first, so that the page named is the one an allocation meets first.
    for (auto it = free_ids.rbegin(); it != free_ids.rend(); ++it) {
      if (walker.seen(*it)) ThrowCorrupt(kFmtFreePageInUse, *it);
    }
  }
  db->free_ids_checked = true;
}

void TxImpl::FreePage(PageId id, std::uint32_t overflow) {
  if (id < 2 || id >= snapshot_high_water_ || overflow >= snapshot_high_water_ - id) {
    ThrowCorrupt(kFmtPageOutOfRange, id, snapshot_high_water_);
  }
  std::lock_guard lk(db->free_mu);
  db->freelist.Free(meta.txid, id, std::size_t{overflow} + 1);
}

std::byte* TxImpl::DirtyPages(PageId id, std::size_t n, std::size_t used) {
  const std::size_t bytes = n * page_size;
  std::byte* p = page_arena_.Alloc(bytes);
  // The caller fills the first `used` bytes; the rest of the pages is zeros.
  std::memset(p + used, 0, bytes - used);
  dirty_.push_back(Dirty{id, n, p});
  return p;
}

Node* TxImpl::NewNode(BucketImpl* b, Node* parent, bool leaf) {
  Node& n = nodes_.emplace_back();
  n.bucket = b;
  n.parent = parent;
  n.leaf = leaf;
  return &n;
}

BucketImpl* TxImpl::NewBucket(BucketImpl* parent, std::string_view name, std::string_view value) {
  return &buckets_.emplace_back(this, parent, name, value);
}

void TxImpl::Commit() {
  CheckOpen();
  if (!writable) Throw(kErrTxNotWritable);
  if (managed) Throw(kErrTxManaged);
  try {
    // Nested buckets first, so their new values land in their parents.
    root->Spill();
    // A transaction that changed nothing has nothing to make durable: it ends
    // like a rollback, and the file and its current meta stay as they are.
    // This spares the four flushes of opening the store for a read-only
    // command. A file without a stored freelist still gets one written.
    if (dirty_.empty() && taken_.empty() && root->root_pgid() == meta.root &&
        meta.freelist != kNoFreelist) {
      Rollback();
      return;
    }
    meta.root = root->root_pgid();
    if (meta.freelist != kNoFreelist) {
      const PageView old = Page(meta.freelist);
      FreePage(meta.freelist, old.overflow());
    }
    writeFreelist();
    if (meta.root >= meta.high_water) {
      throw Error(fmt::format(kFmtBadMetaWrite, meta.root, meta.high_water));
    }
    if (meta.freelist != kNoFreelist && meta.freelist >= meta.high_water) {
      throw Error(fmt::format(kFmtBadMetaWrite, meta.freelist, meta.high_water));
    }
    writePages();
    // The pages must be durable before a meta points at them.
    db->file->Sync();
    writeMeta();
  } catch (...) {
    Rollback();
    throw;
  }
  db->EndTx(*this, true);
  end();
}

void TxImpl::writeFreelist() {
  std::size_t n;
  {
    std::lock_guard lk(db->free_mu);
    n = db->freelist.count();
  }
  // Sized before allocating its own pages, which only shortens the list.
  const std::size_t pages = FreelistPages(n, page_size);
  const PageId id = Allocate(pages);
  std::vector<PageId> ids;
  {
    std::lock_guard lk(db->free_mu);
    ids = db->freelist.AllIds();
  }
  EncodeFreelistPage(DirtyPages(id, pages, 0), id, pages, ids);
  meta.freelist = id;
}

// Writes the new pages in ascending id order, one write per run of adjacent
// ids whose images are adjacent in memory.
void TxImpl::writePages() {
  std::sort(dirty_.begin(), dirty_.end(),
            [](const Dirty& a, const Dirty& b) { return a.id < b.id; });
  std::size_t i = 0;
  while (i < dirty_.size()) {
    const PageId first = dirty_[i].id;
    const std::byte* data = dirty_[i].data;
    std::size_t bytes = dirty_[i].pages * page_size;
    std::size_t j = i + 1;
    while (j < dirty_.size() && dirty_[j].id == dirty_[j - 1].id + dirty_[j - 1].pages &&
           dirty_[j].data == data + bytes) {
      bytes += dirty_[j].pages * page_size;
      ++j;
    }
    for (std::size_t done = 0; done < bytes;) {
      const std::size_t chunk = std::min(bytes - done, kMaxWriteSize);
      db->file->WriteAt({data + done, chunk}, first * page_size + done);
      done += chunk;
    }
    i = j;
  }
}

// Writes the meta into slot txid % 2 and flushes it. If either fails, the
// slot's previous bytes are put back so that no later flush can make the
// failed commit current.
void TxImpl::writeMeta() {
  const std::size_t slot_offset = (meta.txid % 2) * page_size;
  std::vector<std::byte> page(page_size);
  EncodeMetaPage(meta, page.data());
  std::vector<std::byte> previous(base_ + slot_offset, base_ + slot_offset + page_size);
  try {
    db->file->WriteAt(page, slot_offset);
    db->file->Sync();
  } catch (...) {
    try {
      db->file->WriteAt(previous, slot_offset);
    } catch (...) {
      // The first error is the one to report; the old meta's txid is lower
      // anyway, and a torn slot fails its checksum.
    }
    throw;
  }
}

void TxImpl::Rollback() {
  if (managed) Throw(kErrTxManaged);
  if (closed) return;
  if (writable) {
    std::lock_guard lk(db->free_mu);
    db->freelist.Return(taken_);
    db->freelist.Discard(meta.txid);
  }
  db->EndTx(*this, false);
  end();
}

void TxImpl::end() {
  closed = true;
  root = nullptr;
  buckets_.clear();
  nodes_.clear();
  dirty_.clear();
  taken_.clear();
  arena = Arena();
  page_arena_ = Arena();
  mapping_.reset();
  base_ = nullptr;
}

// Every page below the high-water mark is reachable exactly once or listed
// free exactly once, and nothing else.
void TxImpl::Check() {
  CheckOpen();
  PageWalker walker([this](PageId id) { return Page(id); }, snapshot_high_water_, true);
  walker.WalkRoot(meta.root);
  // meta still holds the snapshot's root and freelist: only Commit changes them.
  const PageId fl = meta.freelist;
  if (fl == kNoFreelist) return;
  const PageView page = Page(fl);
  const std::vector<PageId> ids = DecodeFreelistPage(page);
  walker.Mark(fl, std::uint64_t{page.overflow()} + 1);
  for (const PageId id : ids) {
    if (id < 2 || id >= snapshot_high_water_) {
      ThrowCorrupt(kFmtPageOutOfRange, id, snapshot_high_water_);
    }
    if (walker.seen(id)) ThrowCorrupt(kFmtFreeAndReachable, id);
    walker.Mark(id, 1);
  }
  for (PageId id = 2; id < snapshot_high_water_; ++id) {
    if (!walker.seen(id)) ThrowCorrupt(kFmtUnaccounted, id);
  }
}

// --- public handle ---

Tx::Tx(std::shared_ptr<TxImpl> impl) : impl_(std::move(impl)) {}
Tx::Tx(Tx&&) noexcept = default;
Tx& Tx::operator=(Tx&& other) noexcept {
  if (this != &other) {
    if (impl_ && !impl_->closed) {
      impl_->managed = false;
      try {
        impl_->Rollback();
      } catch (...) {
        // See ~TxImpl.
      }
    }
    impl_ = std::move(other.impl_);
  }
  return *this;
}
Tx::~Tx() {
  if (impl_ && !impl_->closed) {
    impl_->managed = false;
    try {
      impl_->Rollback();
    } catch (...) {
      // See ~TxImpl.
    }
  }
}

bool Tx::writable() const { return impl_ && impl_->writable; }
std::uint64_t Tx::id() const { return impl_ ? impl_->meta.txid : 0; }
bool Tx::open() const { return impl_ && !impl_->closed; }

std::optional<engine::Bucket> Tx::Bucket(std::string_view name) {
  if (!impl_) Throw(kErrTxClosed);
  impl_->CheckOpen();
  BucketImpl* b = impl_->root->Child(name);
  if (b == nullptr) return std::nullopt;
  return engine::Bucket(impl_, b);
}

engine::Bucket Tx::CreateBucket(std::string_view name) {
  if (!impl_) Throw(kErrTxClosed);
  impl_->CheckOpen();
  return engine::Bucket(impl_, impl_->root->CreateBucket(name, false));
}

engine::Bucket Tx::CreateBucketIfNotExists(std::string_view name) {
  if (!impl_) Throw(kErrTxClosed);
  impl_->CheckOpen();
  return engine::Bucket(impl_, impl_->root->CreateBucket(name, true));
}

void Tx::DeleteBucket(std::string_view name) {
  if (!impl_) Throw(kErrTxClosed);
  impl_->CheckOpen();
  impl_->root->DeleteBucket(name);
}

engine::Cursor Tx::Cursor() {
  if (!impl_) Throw(kErrTxClosed);
  impl_->CheckOpen();
  return engine::Cursor(impl_, std::make_unique<CursorImpl>(impl_->root));
}

void Tx::Commit() {
  if (!impl_) Throw(kErrTxClosed);
  impl_->Commit();
}

void Tx::Rollback() {
  if (impl_) impl_->Rollback();
}

void Tx::Check() {
  if (!impl_) Throw(kErrTxClosed);
  impl_->Check();
}

}  // namespace pomly::engine
