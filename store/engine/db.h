// An embedded, single-file, transactional key-value store with ordered byte
// keys and nested buckets. The file layout is fixed by format.h; this header
// is the whole surface other directories use.
//
// Keys and values are byte strings passed and returned as std::string_view
// (bytes, not text: they may hold any value, including zeros). Keys sort as
// unsigned byte strings; a key that is a prefix of another sorts first.
//
// Every failure is thrown as pomly::Error with a text from errors.h; absence
// (a missing key or bucket, the end of a walk) is an empty std::optional.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "store/engine/file.h"

namespace pomly::engine {

class DBImpl;
class TxImpl;
class BucketImpl;
class CursorImpl;
class Bucket;
class Cursor;

// Limits of the file format.
inline constexpr std::size_t kMaxKeySize = 32768;
inline constexpr std::size_t kMaxValueSize = 2147483646;

struct Options {
  // How long Open waits for another holder of the file lock to let go, tried
  // every 50 ms; zero waits for ever. A lock still held after the wait fails
  // with "timeout".
  std::chrono::milliseconds timeout{0};
  // Open with a shared lock and refuse read-write transactions. The file must
  // exist and is never written.
  bool read_only = false;
  // Permission bits of a file the open creates.
  std::uint32_t mode = 0600;
  // Page size of a file the open creates: a power of two from 512 to 65536
  // (else "invalid page size"), or zero for the operating system's. An
  // existing file always keeps its own page size.
  std::uint32_t page_size = 0;
  // Opens the file; unset uses OpenPosixFile. Tests wrap it to inject faults.
  std::function<std::unique_ptr<File>(const std::string& path, bool read_only, std::uint32_t mode)>
      open_file;
};

// A point-in-time view of a handle's allocation state, for tests and tools.
struct Stats {
  std::uint32_t page_size = 0;
  std::uint64_t tx_id = 0;        // id of the current meta's commit
  std::uint64_t high_water = 0;   // pages in use: [0, high_water)
  std::uint64_t mapped_size = 0;  // bytes currently mapped (the file's size when writable)
  // Free ids (writable handles only; a read-only handle never loads them):
  std::size_t free_pages = 0;     // ready for reuse
  std::size_t pending_pages = 0;  // freed by commits, reusable once no reader can see them
  std::size_t open_readers = 0;   // read-only transactions now open
};

// One key of a bucket as a cursor or ForEach sees it. A nested bucket comes
// with is_bucket set and an empty value. The views stay valid until the
// transaction ends.
struct Entry {
  std::string_view key;
  std::string_view value;
  bool is_bucket = false;
};

// A transaction: a consistent snapshot of the file as of its start, plus (when
// writable) its own changes. Handles and everything they hand out become
// unusable ("tx closed") once it commits or rolls back. A Tx is used by one
// thread at a time.
class Tx {
 public:
  Tx(Tx&&) noexcept;
  Tx& operator=(Tx&&) noexcept;
  Tx(const Tx&) = delete;
  Tx& operator=(const Tx&) = delete;
  // Rolls back a transaction that is still open.
  ~Tx();

  [[nodiscard]] bool writable() const;
  // The id this transaction commits under (writable), or that of the snapshot it reads.
  [[nodiscard]] std::uint64_t id() const;
  // False once committed or rolled back.
  [[nodiscard]] bool open() const;

  // The top-level bucket called name, or nothing when absent (or when name
  // holds a plain key).
  [[nodiscard]] std::optional<engine::Bucket> Bucket(std::string_view name);
  // Creates an empty top-level bucket. Errors: "bucket name required",
  // "bucket already exists", "incompatible value" (name holds a plain key),
  // "key too large", "tx not writable", "tx closed".
  engine::Bucket CreateBucket(std::string_view name);
  // The existing bucket, or a new empty one; errors as CreateBucket except
  // that an existing bucket is no error.
  engine::Bucket CreateBucketIfNotExists(std::string_view name);
  // Removes a top-level bucket with everything inside it. Errors: "bucket not
  // found", "incompatible value", "tx not writable", "tx closed".
  void DeleteBucket(std::string_view name);
  // A cursor over the top-level names (each an Entry with is_bucket set).
  [[nodiscard]] engine::Cursor Cursor();

  // Writes the changes and makes them durable: pages, then a flush, then the
  // meta page, then a flush. On failure (an I/O error, or the internal guard
  // against a bad meta) the transaction is rolled back and the error thrown;
  // the file keeps its previous state. Errors also: "tx closed", "tx not
  // writable" (a read-only transaction), "managed tx commit not allowed".
  void Commit();
  // Discards the changes and ends the transaction; no error when already closed
  // (except inside Update/View, where the engine ends it).
  void Rollback();

  // Walks every page reachable from this snapshot and its free list and throws
  // kCorrupt naming the first inconsistency: a page out of range, of the wrong
  // kind, reached twice, both reachable and free, or neither; keys out of
  // order. For tests and tools; reads the whole file.
  void Check();

 private:
  friend class DB;
  friend class DBImpl;
  explicit Tx(std::shared_ptr<TxImpl> impl);
  std::shared_ptr<TxImpl> impl_;
};

// A handle on one bucket of a transaction; cheap to copy; valid while its
// transaction is open.
class Bucket {
 public:
  // The value under key, or nothing when absent or when key names a nested
  // bucket. The view is valid until the transaction ends.
  [[nodiscard]] std::optional<std::string_view> Get(std::string_view key) const;
  // Stores value under key, replacing an existing value. Errors: "key
  // required", "key too large", "value too large", "incompatible value" (key
  // names a nested bucket), "tx not writable", "tx closed".
  void Put(std::string_view key, std::string_view value);
  // Removes key; no error when absent. Errors: "incompatible value" (a nested
  // bucket), "tx not writable", "tx closed".
  void Delete(std::string_view key);

  // Nested buckets, with the same contracts as the Tx methods of the same name
  // (Child is Tx::Bucket: a C++ class can't have a member named after itself).
  [[nodiscard]] std::optional<engine::Bucket> Child(std::string_view name) const;
  engine::Bucket CreateBucket(std::string_view name);
  engine::Bucket CreateBucketIfNotExists(std::string_view name);
  void DeleteBucket(std::string_view name);

  // Calls fn for every entry in key order. fn must not change this bucket.
  void ForEach(const std::function<void(const Entry&)>& fn) const;
  [[nodiscard]] engine::Cursor Cursor() const;
  [[nodiscard]] bool writable() const;

 private:
  friend class Tx;
  friend class Cursor;
  Bucket(std::shared_ptr<TxImpl> tx, BucketImpl* impl) : tx_(std::move(tx)), impl_(impl) {}
  BucketImpl* checked() const;
  std::shared_ptr<TxImpl> tx_;
  BucketImpl* impl_;
};

// A position in one bucket. Moves return the entry they reach, or nothing past
// either end. Walk guarantees: after Delete, Next returns the entry that
// followed the deleted one (and Prev the one before it); entries put into the
// bucket by the same transaction after the last First, Last or Seek are never
// returned by Next or Prev of that walk. A cursor is valid while its
// transaction is open.
class Cursor {
 public:
  Cursor(Cursor&&) noexcept;
  Cursor& operator=(Cursor&&) noexcept;
  ~Cursor();

  std::optional<Entry> First();
  std::optional<Entry> Last();
  std::optional<Entry> Next();
  std::optional<Entry> Prev();
  // Moves to the first entry whose key is not less than key. When there is
  // none the result is empty and a following Prev returns the last entry.
  std::optional<Entry> Seek(std::string_view key);
  // Removes the entry at the cursor. Errors: "incompatible value" (a nested
  // bucket), "tx not writable", "tx closed". No effect when the cursor is not
  // on an entry.
  void Delete();

 private:
  friend class Tx;
  friend class Bucket;
  Cursor(std::shared_ptr<TxImpl> tx, std::unique_ptr<CursorImpl> impl);
  CursorImpl* checked() const;
  std::shared_ptr<TxImpl> tx_;
  std::unique_ptr<CursorImpl> impl_;
};

// An open database file. Move-only; the lock on the file is held from Open
// until Close or destruction. Methods may be called from any thread: read-only
// transactions run alongside each other and alongside the one read-write
// transaction allowed at a time (Begin(true) waits for the previous writer).
class DB {
 public:
  // Opens path, creating it with the new-file layout when it is missing or
  // empty, and locks it (exclusive, or shared when read_only). Errors:
  // "timeout", "invalid database", "version mismatch", "checksum error", "file
  // size too small", "mmap too large", kCorrupt texts for a damaged free list,
  // and the operating system's errors.
  [[nodiscard]] static DB Open(const std::string& path, const Options& options = {});

  DB();  // a closed handle
  DB(DB&&) noexcept;
  DB& operator=(DB&&) noexcept;
  DB(const DB&) = delete;
  DB& operator=(const DB&) = delete;
  ~DB();  // closes

  // Waits for open transactions to end, then unmaps, unlocks and closes the
  // file. Closing a closed handle does nothing.
  void Close();
  [[nodiscard]] bool is_open() const;

  // Starts a transaction. A read-write one waits until the previous one ends.
  // Errors: "database not open", "database is in read-only mode" (writable on
  // a read-only handle). A thread must not begin a read-write transaction
  // while it holds another open one.
  [[nodiscard]] Tx Begin(bool writable);
  // Runs fn in a read-write transaction and commits when fn returns; if fn
  // throws, rolls back and rethrows. Keys and values handed out stay valid
  // until fn returns. Commit errors are thrown.
  void Update(const std::function<void(Tx&)>& fn);
  // Runs fn in a read-only transaction and always rolls back; fn's exception
  // is rethrown.
  void View(const std::function<void(Tx&)>& fn);

  // Finds out, without writing, whether a write could harm what is stored:
  // reads every page the current tree reaches (each must be readable, of its
  // kind, reached once) and makes sure that none of them is listed as free,
  // so that no allocation could overwrite it. Throws the kCorrupt error of
  // the first damage found. This is the check a handle's first write makes
  // anyway (which it then skips); it reads the whole file, so a caller that
  // is about to write for a long time (the timer, before its countdown) asks
  // for it, and readers never do. Errors also: "database not open",
  // "database is in read-only mode".
  void CheckWritable();

  // Whether the handle's path still names the file it has open. False when
  // the file there was replaced since the open (sync tools replace files by
  // renaming another over them: the handle then holds the old, nameless
  // file) or removed, and for a closed handle.
  [[nodiscard]] bool IsAtPath() const;

  [[nodiscard]] std::uint32_t page_size() const;
  [[nodiscard]] const std::string& path() const;
  [[nodiscard]] engine::Stats Stats() const;

 private:
  explicit DB(std::shared_ptr<DBImpl> impl);
  std::shared_ptr<DBImpl> impl_;
};

}  // namespace pomly::engine
