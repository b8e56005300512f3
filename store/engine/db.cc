// Opening, locking, mapping and closing the file, and the handle's bookkeeping
// of open transactions.
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <span>
#include <thread>
#include <vector>

#include "store/engine/impl.h"
#include "store/engine/walk.h"

namespace pomly::engine {

namespace {

constexpr auto kLockRetry = std::chrono::milliseconds(50);
// The page-size probe reads this much at each candidate offset.
constexpr std::size_t kProbeSize = 4096;

bool sanePageSize(std::uint32_t size) {
  return size >= kMinPageSize && size <= kMaxPageSize && std::has_single_bit(size);
}

// A page that a meta names as its root or freelist must be a tree page below
// its high-water mark.
void checkMetaPage(PageId id, const char* role, PageId high_water) {
  if (id < 2) ThrowCorrupt(kFmtMetaNamesBadPage, id, role, "is a meta page");
  if (id >= high_water) {
    ThrowCorrupt(kFmtMetaNamesBadPage, id, role,
                 fmt::format("lies at or above its high-water mark {}", high_water));
  }
}

}  // namespace

DBImpl::DBImpl(std::string p, const Options& o) : path(std::move(p)), options(o) {}

DBImpl::~DBImpl() {
  try {
    Close();
  } catch (...) {
    // Closing only unmaps and unlocks; there is nothing left to report to.
  }
}

void DBImpl::Open() {
  file = options.open_file ? options.open_file(path, options.read_only, options.mode)
                           : OpenPosixFile(path, options.read_only, options.mode);
  try {
    lock();
    std::uint64_t size = file->Size();
    // The file's first bytes as the page-size probe read them; the metas are
    // taken from here where they lie inside.
    std::array<std::byte, kProbeSize> head;
    std::size_t head_len = 0;
    if (size == 0 && !options.read_only) {
      page_size = initFile();
      size = file->Size();
    } else {
      head_len = file->ReadAt(head, 0);
      page_size = discoverPageSize(size, {head.data(), head_len});
    }
    if (size < 2 * std::uint64_t{page_size}) Throw(kErrFileTooSmall);
    readMetas(size, {head.data(), head_len});
    {
      std::lock_guard lk(mu_);
      file_size_ = size;
      mapLocked(size);
    }
    if (!options.read_only) loadFreelist();
  } catch (...) {
    mapping.reset();
    if (locked_) file->Unlock();
    locked_ = false;
    file.reset();
    throw;
  }
  open_ = true;
}

bool DBImpl::NeedsFreelistCommit() const { return needs_freelist_commit_; }

// Takes the file lock, trying every 50 ms until the timeout has nearly passed.
void DBImpl::lock() {
  const auto start = std::chrono::steady_clock::now();
  while (!file->TryLock(!options.read_only)) {
    if (options.timeout.count() > 0 &&
        std::chrono::steady_clock::now() - start > options.timeout - kLockRetry) {
      Throw(kErrTimeout);
    }
    std::this_thread::sleep_for(kLockRetry);
  }
  locked_ = true;
}

// Writes the layout of a new file: two metas, an empty freelist and an empty
// root leaf, in one write, flushed before anything maps it.
std::uint32_t DBImpl::initFile() {
  std::uint32_t psz = options.page_size != 0 ? options.page_size : file->OsPageSize();
  if (!sanePageSize(psz) || psz > (1u << 16)) Throw(kErrPageSize);
  std::vector<std::byte> buf(std::size_t{psz} * 4);
  for (std::uint64_t txid = 0; txid < 2; ++txid) {
    Meta m;
    m.page_size = psz;
    m.root = 3;
    m.freelist = 2;
    m.high_water = 4;
    m.txid = txid;
    EncodeMetaPage(m, buf.data() + txid * psz);
  }
  std::byte* fl = buf.data() + 2 * std::size_t{psz};
  StoreU64(fl + kPageIdOffset, 2);
  StoreU16(fl + kPageFlagsOffset, kFreelistPage);
  std::byte* leaf = buf.data() + 3 * std::size_t{psz};
  StoreU64(leaf + kPageIdOffset, 3);
  StoreU16(leaf + kPageFlagsOffset, kLeafPage);
  file->WriteAt(buf, 0);
  file->Sync();
  return psz;
}

// Finds the page size of an existing file: from the first meta, else from a
// valid meta at one of the offsets a second meta could have, else (when the
// file could be read at all) the operating system's.
std::uint32_t DBImpl::discoverPageSize(std::uint64_t size, std::span<const std::byte> head) {
  if (head.size() == kProbeSize && !ValidateMeta(head.data())) {
    const std::uint32_t psz = LoadU32(head.data() + kMetaPageSizeOffset);
    if (sanePageSize(psz)) return psz;
  }
  std::vector<std::byte> buf(kProbeSize);
  bool read_any = false;
  for (int i = 0; i <= 14; ++i) {
    const std::uint64_t offset = std::uint64_t{1024} << i;
    if (size < 1024 || offset >= size - 1024) break;
    const std::size_t n = file->ReadAt(buf, offset);
    if (n == 0) continue;
    read_any = true;
    if (n >= kMetaEnd && !ValidateMeta(buf.data())) {
      const std::uint32_t psz = LoadU32(buf.data() + kMetaPageSizeOffset);
      if (sanePageSize(psz)) return psz;
    }
  }
  if (read_any) return file->OsPageSize();
  Throw(kErrInvalid);
}

// Reads both metas and keeps the current one: the higher transaction id among
// the valid ones (page 0 on a tie). Only a meta that fails its own checks
// (magic, version, checksum) is passed over, as a torn meta write leaves it.
// A current meta that passes them must then describe this file: the older
// meta would show a state the file no longer holds, and the next commit
// would write over the newer one and hide the damage, so the open refuses.
void DBImpl::readMetas(std::uint64_t size, std::span<const std::byte> head) {
  std::optional<Meta> metas[2];
  std::optional<ErrorText> first_error;
  for (int i = 0; i < 2; ++i) {
    std::byte buf[kMetaEnd];
    const std::uint64_t offset = std::uint64_t{page_size} * i;
    std::optional<ErrorText> err;
    if (offset + kMetaEnd <= head.size()) {
      std::memcpy(buf, head.data() + offset, kMetaEnd);
      err = ValidateMeta(buf);
    } else if (file->ReadAt(buf, offset) != kMetaEnd) {
      err = kErrInvalid;
    } else {
      err = ValidateMeta(buf);
    }
    if (!err) metas[i] = DecodeMeta(buf);
    if (i == 0) first_error = err;
  }
  if (metas[0] && (!metas[1] || metas[0]->txid >= metas[1]->txid)) {
    meta_ = *metas[0];
  } else if (metas[1]) {
    meta_ = *metas[1];
  } else {
    Throw(*first_error);
  }
  if (meta_.page_size != page_size) Throw(kErrInvalid);
  checkFileLength(size);
  checkMetaPage(meta_.root, "root", meta_.high_water);
  if (meta_.freelist != kNoFreelist) checkMetaPage(meta_.freelist, "freelist", meta_.high_water);
}

void DBImpl::checkFileLength(std::uint64_t size) const {
  if (size / page_size < meta_.high_water) {
    ThrowCorrupt(kFmtFileCutShort, size, meta_.high_water, page_size);
  }
}

std::uint64_t DBImpl::mapSizeFor(std::uint64_t need) const {
  if (need > kMaxMapSize) Throw(kErrMmapTooLarge);
  for (std::uint64_t size = kMinMapSize; size <= kMapStepThreshold; size <<= 1) {
    if (need <= size) return size;
  }
  std::uint64_t size = (need + kMapStepThreshold - 1) / kMapStepThreshold * kMapStepThreshold;
  size = (size + page_size - 1) / page_size * page_size;
  return std::min(size, kMaxMapSize);
}

// Maps at least `need` bytes; a writable handle first sizes the file to match
// the mapping. Called with mu_ held.
void DBImpl::mapLocked(std::uint64_t need) {
  const std::uint64_t size = mapSizeFor(need);
  if (mapping && size == map_size) return;
  std::uint64_t data = size;
  if (options.read_only) {
    data = file->Size();
  } else if (file_size_ != size) {
    // Only this handle changes the size of a file it holds locked for writing.
    file->Truncate(size);
    file_size_ = size;
  }
  mapping = file->Map(size);
  map_size = size;
  data_size_ = std::min(data, size);
}

void DBImpl::EnsureMapped(std::uint64_t pages) {
  if (pages > kMaxMapSize / page_size) Throw(kErrMmapTooLarge);
  const std::uint64_t need = pages * page_size;
  std::lock_guard lk(mu_);
  if (need >= map_size) mapLocked(need);
}

void DBImpl::loadFreelist() {
  const PageId id = meta_.freelist;
  if (id == kNoFreelist) {
    rebuildFreelist();
    return;
  }
  // Read with pread, not through the mapping: an open then leaves the mapping
  // untouched, and unmapping a mapping that was never touched is much cheaper
  // (no page tables to free, no TLB flush).
  const std::uint64_t data_pages = data_size_ / page_size;
  if (id >= meta_.high_water) ThrowCorrupt(kFmtPageOutOfRange, id, meta_.high_water);
  if (id >= data_pages) ThrowCorrupt(kFmtPageBeyondFile, id);
  std::vector<std::byte> buf(page_size);
  const std::uint64_t offset = id * page_size;
  if (file->ReadAt(buf, offset) != buf.size()) ThrowCorrupt(kFmtPageBeyondFile, id);
  const std::uint32_t overflow = CheckPageHeader(buf.data(), data_pages, meta_.high_water, id);
  if (overflow > 0) {
    // Bounded by the file: CheckPageHeader keeps the run inside it.
    buf.resize((std::size_t{overflow} + 1) * page_size);
    const std::span<std::byte> rest(buf.data() + page_size, buf.size() - page_size);
    if (file->ReadAt(rest, offset + page_size) != rest.size()) {
      ThrowCorrupt(kFmtPageBeyondFile, id + overflow);
    }
  }
  std::vector<PageId> ids = DecodeFreelistPage(PageView(buf.data(), buf.size(), id));
  std::lock_guard lk(free_mu);
  freelist.Reset(std::move(ids), meta_.high_water, id);
}

// With no stored freelist, every page below the high-water mark that the tree
// doesn't reach is free. The open then commits once to store a freelist.
void DBImpl::rebuildFreelist() {
  const std::byte* base = mapping->bytes().data();
  const std::uint64_t data_pages = data_size_ / page_size;
  const PageId hwm = meta_.high_water;
  PageWalker walker([&](PageId id) { return ReadPage(base, page_size, data_pages, hwm, id); }, hwm,
                    false);
  walker.WalkRoot(meta_.root);
  std::vector<PageId> ids;
  for (PageId id = 2; id < hwm; ++id) {
    if (!walker.seen(id)) ids.push_back(id);
  }
  std::lock_guard lk(free_mu);
  freelist.Reset(std::move(ids), hwm, kNoFreelist);
  free_ids_checked = true;  // taken from the tree itself
  needs_freelist_commit_ = true;
}

void DBImpl::Close() {
  std::unique_lock lk(mu_);
  if (!open_) return;
  open_ = false;     // new transactions fail from here on
  cv_.notify_all();  // writers waiting for their turn give up
  cv_.wait(lk, [&] { return !writer_ && readers_.empty(); });
  mapping.reset();
  if (locked_) file->Unlock();
  locked_ = false;
  file.reset();
}

bool DBImpl::is_open() {
  std::lock_guard lk(mu_);
  return open_;
}

bool DBImpl::IsAtPath() {
  std::lock_guard lk(mu_);
  return open_ && file->IsAt(path);
}

void DBImpl::BeginTx(TxImpl& tx) {
  std::unique_lock lk(mu_);
  if (!open_) Throw(kErrDatabaseNotOpen);
  if (tx.writable) {
    if (options.read_only) Throw(kErrDatabaseReadOnly);
    cv_.wait(lk, [&] { return !writer_ || !open_; });
    if (!open_) Throw(kErrDatabaseNotOpen);
  }
  // The file as it is now, not as this handle left it: another program may
  // have cut it short, and a page read through the mapping past the file's
  // end would kill the process (SIGBUS) instead of failing. Checked before
  // the transaction is counted, so a refusal leaves nothing to undo.
  const std::uint64_t size = file->Size();
  checkFileLength(size);
  if (tx.writable) {
    writer_ = true;
    // Pages freed by commit T were reachable only from snapshots older than
    // T, so they can be reused once every open reader is at T or later.
    const std::uint64_t oldest =
        readers_.empty() ? std::numeric_limits<std::uint64_t>::max() : readers_.begin()->first;
    std::lock_guard fl(free_mu);
    freelist.Release(oldest);
  } else {
    ++readers_[meta_.txid];
  }
  tx.meta = meta_;
  tx.snapshot_txid_ = meta_.txid;
  if (tx.writable) ++tx.meta.txid;
  tx.mapping_ = mapping;
  tx.base_ = mapping->bytes().data();
  // Pages past the file's end are out of reach even where the mapping covers them.
  tx.data_pages_ = std::min(size, map_size) / page_size;
  tx.snapshot_high_water_ = meta_.high_water;
  tx.snapshot_root_ = meta_.root;
  tx.snapshot_freelist_ = meta_.freelist;
}

void DBImpl::EndTx(TxImpl& tx, bool committed) {
  std::lock_guard lk(mu_);
  if (tx.writable) {
    if (committed) meta_ = tx.meta;
    writer_ = false;
  } else {
    const std::uint64_t txid = tx.snapshot_txid_;
    auto it = readers_.find(txid);
    if (it != readers_.end() && --it->second == 0) readers_.erase(it);
  }
  cv_.notify_all();
}

engine::Stats DBImpl::GetStats() {
  engine::Stats s;
  {
    std::lock_guard lk(mu_);
    s.page_size = page_size;
    s.tx_id = meta_.txid;
    s.high_water = meta_.high_water;
    s.mapped_size = map_size;
    for (const auto& [txid, n] : readers_) s.open_readers += n;
  }
  std::lock_guard fl(free_mu);
  s.free_pages = freelist.free_count();
  s.pending_pages = freelist.pending_count();
  return s;
}

// --- public handle ---

DB::DB() = default;
DB::DB(std::shared_ptr<DBImpl> impl) : impl_(std::move(impl)) {}
DB::DB(DB&&) noexcept = default;
DB& DB::operator=(DB&& other) noexcept {
  if (this != &other) {
    if (impl_) {
      try {
        impl_->Close();
      } catch (...) {
        // See ~DBImpl.
      }
    }
    impl_ = std::move(other.impl_);
  }
  return *this;
}
DB::~DB() = default;

DB DB::Open(const std::string& path, const Options& options) {
  auto impl = std::make_shared<DBImpl>(path, options);
  impl->Open();
  DB db(std::move(impl));
  if (db.impl_->NeedsFreelistCommit()) db.Update([](Tx&) {});
  return db;
}

void DB::Close() {
  if (impl_) impl_->Close();
}

bool DB::is_open() const { return impl_ && impl_->is_open(); }

Tx DB::Begin(bool writable) {
  if (!impl_) Throw(kErrDatabaseNotOpen);
  return Tx(std::make_shared<TxImpl>(impl_, writable));
}

void DB::Update(const std::function<void(Tx&)>& fn) {
  Tx tx = Begin(true);
  tx.impl_->managed = true;
  try {
    fn(tx);
  } catch (...) {
    tx.impl_->managed = false;
    tx.impl_->Rollback();
    throw;
  }
  tx.impl_->managed = false;
  tx.impl_->Commit();
}

void DB::View(const std::function<void(Tx&)>& fn) {
  Tx tx = Begin(false);
  tx.impl_->managed = true;
  try {
    fn(tx);
  } catch (...) {
    tx.impl_->managed = false;
    tx.impl_->Rollback();
    throw;
  }
  tx.impl_->managed = false;
  tx.impl_->Rollback();
}

void DB::CheckWritable() {
  Tx tx = Begin(true);
  tx.impl_->CheckFreeIds(/*walk_anyway=*/true);
  tx.Rollback();
}

bool DB::IsAtPath() const { return impl_ && impl_->IsAtPath(); }

std::uint32_t DB::page_size() const { return impl_ ? impl_->page_size : 0; }

const std::string& DB::path() const {
  static const std::string kNone;
  return impl_ ? impl_->path : kNone;
}

engine::Stats DB::Stats() const { return impl_ ? impl_->GetStats() : engine::Stats{}; }

}  // namespace pomly::engine
