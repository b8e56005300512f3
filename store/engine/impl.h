// The engine's internal objects behind the public handles of db.h: the open
// file (DBImpl), a transaction (TxImpl), a bucket within it (BucketImpl), a
// cursor (CursorImpl) and the in-memory nodes a writer edits. Only the
// engine's own .cc files include this.
//
// A transaction reads pages straight from the mapping. A writer copies a page
// into a Node the first time it changes something below it; nodes hold views
// into the mapping or into the transaction's arena, both of which outlive the
// transaction. At commit, changed nodes are merged and split into pages and
// written to freshly allocated ids: pages the current meta reaches are never
// written in place.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "store/engine/arena.h"
#include "store/engine/db.h"
#include "store/engine/errors.h"
#include "store/engine/file.h"
#include "store/engine/format.h"
#include "store/engine/freelist.h"
#include "store/engine/meta.h"
#include "store/engine/page.h"

namespace pomly::engine {

struct Node;

// One element of an in-memory node.
struct Inode {
  std::string_view key;
  std::string_view value;   // leaf: the value or the nested bucket's header/image
  PageId pgid = 0;          // branch: the child's page (0 when the child is new)
  Node* child = nullptr;    // branch: the child, once materialised
  std::uint64_t stamp = 0;  // leaf: when this transaction inserted the key (0: from the file)
  std::uint32_t flags = 0;  // leaf: kBucketLeafFlag
};

// A branch or leaf a writer has changed (or will change) below.
struct Node {
  BucketImpl* bucket = nullptr;
  Node* parent = nullptr;
  bool leaf = true;
  bool unbalanced = false;  // lost an element; looked at by the commit's rebalance
  bool removed = false;     // merged away or dropped from the tree
  PageId pgid = 0;          // the page it was read from, freed when rewritten; 0 for none
  std::uint32_t overflow = 0;
  std::vector<Inode> inodes;
};

// Deepest tree the engine walks; a damaged file with a page cycle stops here.
inline constexpr std::size_t kMaxDepth = 64;
// Deepest nesting of buckets a transaction opens. A damaged file whose bucket
// names one of its ancestors' pages as its root would otherwise nest for ever.
inline constexpr std::size_t kMaxBucketDepth = 256;
// A node with more elements is split at once, keeping inserts cheap; the
// commit splits nodes into pages anyway.
inline constexpr std::size_t kMaxNodeElements = 512;

// One level of a walk from a bucket's root to a leaf: a node when the level is
// materialised, else a page.
struct Frame {
  Node* node = nullptr;
  PageView page;
  std::ptrdiff_t index = 0;

  [[nodiscard]] std::size_t count() const { return node ? node->inodes.size() : page.count(); }
  [[nodiscard]] bool leaf() const { return node ? node->leaf : page.is_leaf(); }
  [[nodiscard]] std::string_view key(std::size_t i) const {
    if (node) return node->inodes[i].key;
    return page.is_leaf() ? page.leaf_key(i) : page.branch(i).key;
  }
};

// A root-to-leaf walk with a fixed capacity of kMaxDepth levels. The frames
// are left uninitialised until pushed: a cursor is made for every range scan,
// and real trees are a few levels deep.
class Path {
 public:
  Path() {}  // NOLINT: frames_ stays uninitialised on purpose
  void clear() { size_ = 0; }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  void push(const Frame& f);
  void resize(std::size_t n) { size_ = n; }
  Frame& operator[](std::size_t i) { return frames_[i]; }
  Frame& back() { return frames_[size_ - 1]; }

 private:
  static_assert(std::is_trivially_copyable_v<Frame> && std::is_trivially_destructible_v<Frame>);
  union {
    Frame frames_[kMaxDepth];
  };
  std::size_t size_ = 0;
};

class BucketImpl {
 public:
  BucketImpl(TxImpl* tx, BucketImpl* parent, std::string_view name, std::string_view value);
  // The top-level bucket, rooted at a page.
  BucketImpl(TxImpl* tx, PageId root, std::uint64_t sequence);

  // --- reading ---
  [[nodiscard]] Frame RootFrame();
  [[nodiscard]] Frame ChildFrame(Frame& parent);
  // Walks to the leaf where key is or would be; the leaf frame's index is the
  // first element not less than key (possibly count()).
  void SeekPath(std::string_view key, Path& path);
  [[nodiscard]] std::optional<std::string_view> Get(std::string_view key);
  [[nodiscard]] BucketImpl* Child(std::string_view name);

  // --- writing ---
  void Put(std::string_view key, std::string_view value);
  void Delete(std::string_view key);
  BucketImpl* CreateBucket(std::string_view name, bool if_absent);
  void DeleteBucket(std::string_view name);
  // Removes the element the path ends on (a plain key).
  void DeleteAt(Path& path);

  // --- commit ---
  // Writes out every changed nested bucket and then this one, to new pages or
  // (a small nested bucket) to an inline image.
  void Spill();
  // After Spill: the value to store under this bucket's name in its parent
  // (header, plus the inline image), or empty when the bucket didn't change.
  [[nodiscard]] std::string_view Value();
  [[nodiscard]] PageId root_pgid() const { return root_pgid_; }
  [[nodiscard]] std::uint64_t sequence() const { return sequence_; }

  // Throws "tx closed" once the transaction ended, "bucket not found" once
  // the bucket was deleted. Defined below TxImpl.
  void CheckUsable() const;
  void MarkDeleted();

  TxImpl* tx;
  BucketImpl* parent;
  std::string_view name;
  std::uint64_t mod = 0;  // bumped on every change; cursors re-seek when it moves

 private:
  friend class CursorImpl;
  // Opens the nested bucket stored under key with value and remembers it.
  BucketImpl* openChild(std::string_view key, std::string_view value);
  Node* materialize(Path& path);
  Node* nodeFromPage(const PageView& page, Node* parent);
  Node* materializeChild(Node* parent, std::size_t i);
  void putRaw(std::string_view key, std::string_view value, std::uint32_t flags);
  void split(Node* n);
  void markUnbalanced(Node* n);
  void rebalance();
  void rebalanceNode(Node* n);
  [[nodiscard]] bool inlineable() const;
  struct Chunk {
    PageId id;
    std::string_view key;
  };
  std::vector<Chunk> spillNode(Node* n);
  void freeAll(std::unordered_set<PageId>& seen, std::size_t depth);
  void freeNode(Node* n, std::unordered_set<PageId>& seen, std::size_t depth);
  static void freePage(TxImpl* tx, BucketImpl* ctx, PageId id, std::unordered_set<PageId>& seen,
                       std::size_t depth);
  static void freeNested(TxImpl* tx, BucketImpl* ctx, std::string_view key, std::string_view value,
                         std::unordered_set<PageId>& seen, std::size_t depth);
  static std::size_t indexIn(const Node* parent, const Node* child);

  PageId root_pgid_ = 0;  // 0: inline
  std::uint64_t sequence_ = 0;
  PageView inline_page_;
  Node* root_node_ = nullptr;
  bool deleted_ = false;
  bool top_level_ = false;
  std::size_t depth_ = 0;  // nesting below the top level
  std::map<std::string_view, BucketImpl*> children_;
  std::vector<Node*> unbalanced_;
  std::string_view value_;  // after Spill: the new value for the parent
};

class CursorImpl {
 public:
  explicit CursorImpl(BucketImpl* b) : b_(b) {}
  std::optional<Entry> First();
  std::optional<Entry> Last();
  std::optional<Entry> Next();
  std::optional<Entry> Prev();
  std::optional<Entry> Seek(std::string_view key);
  void Delete();
  [[nodiscard]] BucketImpl* bucket() const { return b_; }

 private:
  enum class State { kNone, kAt, kAfterEnd, kBeforeStart };
  bool revalidate();
  void descendFirst();
  void descendLast();
  bool nextLeaf();
  bool prevLeaf();
  std::optional<Entry> settleForward();
  std::optional<Entry> settleBackward();
  [[nodiscard]] bool visible(Frame& f, std::size_t i) const;
  [[nodiscard]] Entry entryAt(Frame& f, std::size_t i) const;
  [[nodiscard]] static Entry pageEntry(const PageView& page, std::size_t i);
  std::optional<Entry> stepInPage(std::ptrdiff_t delta);
  void prefetchAhead();
  void start();

  BucketImpl* b_;
  Path path_;
  State state_ = State::kNone;
  std::string_view key_;
  std::uint64_t stamp_ = 0;
  std::uint64_t mod_ = 0;
  bool prefetch_keys_ = false;  // a walk from Seek: ask for keys and pages ahead
};

class DBImpl;

class TxImpl {
 public:
  TxImpl(std::shared_ptr<DBImpl> db, bool writable);
  ~TxImpl();

  [[nodiscard]] PageView Page(PageId id);
  // A branch or leaf page (anything else is corrupt).
  [[nodiscard]] PageView TreePage(PageId id);
  // Asks the processor to start loading the start of page id, when the
  // snapshot can read it (a hint: nothing is checked or read).
  void PrefetchPage(PageId id) const {
    if (id < data_pages_) __builtin_prefetch(base_ + id * page_size);
  }
  // The same for the first n keys of page id when it is a leaf; reads its
  // header and element array (within its first page) but checks nothing else.
  void PrefetchLeafKeys(PageId id, std::size_t n) const;
  [[nodiscard]] PageId Allocate(std::size_t n);
  void FreePage(PageId id, std::uint32_t overflow);
  // A buffer for n pages written at id by the commit; bytes from `used` on
  // are zeroed, the caller writes the ones before.
  [[nodiscard]] std::byte* DirtyPages(PageId id, std::size_t n, std::size_t used);
  [[nodiscard]] Node* NewNode(BucketImpl* b, Node* parent, bool leaf);
  [[nodiscard]] BucketImpl* NewBucket(BucketImpl* parent, std::string_view name,
                                      std::string_view value);

  void Commit();
  void Rollback();
  void Check();
  // Walks the snapshot's tree and throws when a page the handle loaded as
  // free is still in use (see DB::CheckWritable); then the handle's first
  // allocation needs no check. With no free ids the walk is skipped unless
  // walk_anyway, which still finds damage a write would meet.
  void CheckFreeIds(bool walk_anyway);
  void CheckOpen() const {
    if (closed) Throw(kErrTxClosed);
  }
  void CheckWritable() const {
    CheckOpen();
    if (!writable) Throw(kErrTxNotWritable);
  }

  std::shared_ptr<DBImpl> db;
  const bool writable;
  bool closed = false;
  bool managed = false;
  Meta meta;
  std::uint32_t page_size;
  std::uint64_t stamp = 0;
  Arena arena;
  BucketImpl* root = nullptr;

 private:
  struct Dirty {
    PageId id;
    std::size_t pages;
    std::byte* data;
  };
  void end();
  void writeFreelist();
  void writePages();
  void writeMeta();

  friend class DBImpl;
  std::shared_ptr<const Mapping> mapping_;
  const std::byte* base_ = nullptr;
  std::uint64_t data_pages_ = 0;  // pages readable through mapping_
  PageId snapshot_high_water_ = 0;
  PageId snapshot_root_ = 0;
  PageId snapshot_freelist_ = 0;
  std::uint64_t snapshot_txid_ = 0;
  std::deque<Node> nodes_;
  std::deque<BucketImpl> buckets_;
  Arena page_arena_;
  std::vector<Dirty> dirty_;
  std::vector<std::pair<PageId, std::size_t>> taken_;  // runs allocated from the free list
};

inline void BucketImpl::CheckUsable() const {
  tx->CheckOpen();
  if (deleted_) Throw(kErrBucketNotFound);
}

class DBImpl {
 public:
  DBImpl(std::string path, const Options& options);
  ~DBImpl();
  void Open();
  void Close();
  [[nodiscard]] bool is_open();
  [[nodiscard]] bool IsAtPath();
  // True when the file had no stored freelist: the open must commit once.
  [[nodiscard]] bool NeedsFreelistCommit() const;

  // Snapshot for a new transaction; registers readers, waits for the writer slot.
  void BeginTx(TxImpl& tx);
  // Ends a transaction; a committed writer publishes its meta.
  void EndTx(TxImpl& tx, bool committed);
  // Grows the mapping (and the file) so that pages below `pages` fit.
  void EnsureMapped(std::uint64_t pages);
  [[nodiscard]] engine::Stats GetStats();

  const std::string path;
  const Options options;
  std::unique_ptr<File> file;
  std::uint32_t page_size = 0;

  // Guards free_, which only the writer changes; Stats reads it.
  std::mutex free_mu;
  Freelist freelist;
  // Whether the free ids loaded at open were checked against the tree (or
  // came from it). Only the writer reads and sets it.
  bool free_ids_checked = false;

  // Mapping state, for a writer that grows the file.
  std::shared_ptr<const Mapping> mapping;
  std::uint64_t map_size = 0;

 private:
  void lock();
  std::uint32_t initFile();
  std::uint32_t discoverPageSize(std::uint64_t size, std::span<const std::byte> head);
  void readMetas(std::uint64_t size, std::span<const std::byte> head);
  // Throws kFmtFileCutShort when a file of size bytes can't hold the pages
  // below the current meta's high-water mark.
  void checkFileLength(std::uint64_t size) const;
  void loadFreelist();
  void rebuildFreelist();
  std::uint64_t mapSizeFor(std::uint64_t need) const;
  void mapLocked(std::uint64_t need);

  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
  bool locked_ = false;
  bool needs_freelist_commit_ = false;
  bool writer_ = false;
  Meta meta_;
  std::uint64_t data_size_ = 0;
  std::uint64_t file_size_ = 0;  // the file's length as this writable handle left it
  std::map<std::uint64_t, std::size_t> readers_;  // snapshot txid -> open readers
  friend class TxImpl;
};

}  // namespace pomly::engine
