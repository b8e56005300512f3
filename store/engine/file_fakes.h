// File layer fakes for tests, fuzzers and benchmarks: a wrapper that counts
// writes and flushes and fails chosen ones, and a file kept in memory. They
// plug into Options::open_file.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "internal/errors/error.h"
#include "store/engine/db.h"
#include "store/engine/file.h"

namespace pomly::engine::testing {

// Counts a file's writes and flushes and fails the ones chosen. Counters are
// shared so that a test can arm them after the open.
struct FaultPlan {
  int writes = 0;
  int syncs = 0;
  int fail_write = -1;  // index (0-based, counted from arming) of the write to fail
  int fail_sync = -1;
  bool torn = false;       // a failing write still writes its first half
  bool skip_sync = false;  // flushes do nothing (tests where durability is not the point)
  std::atomic<int> lock_failures{0};  // lock attempts that found the file held
  void Arm(int write, int sync) {
    writes = 0;
    syncs = 0;
    fail_write = write;
    fail_sync = sync;
  }
};

class FaultyFile final : public File {
 public:
  FaultyFile(std::unique_ptr<File> inner, std::shared_ptr<FaultPlan> plan)
      : inner_(std::move(inner)), plan_(std::move(plan)) {}
  std::size_t ReadAt(std::span<std::byte> buf, std::uint64_t offset) override {
    return inner_->ReadAt(buf, offset);
  }
  void WriteAt(std::span<const std::byte> data, std::uint64_t offset) override {
    if (plan_->writes++ == plan_->fail_write) {
      if (plan_->torn) inner_->WriteAt(data.first(data.size() / 2), offset);
      throw Error("write: injected fault", Code::kIo);
    }
    inner_->WriteAt(data, offset);
  }
  void Sync() override {
    if (plan_->syncs++ == plan_->fail_sync) throw Error("sync: injected fault", Code::kIo);
    if (!plan_->skip_sync) inner_->Sync();
  }
  std::uint64_t Size() override { return inner_->Size(); }
  void Truncate(std::uint64_t size) override { inner_->Truncate(size); }
  bool TryLock(bool exclusive) override {
    const bool got = inner_->TryLock(exclusive);
    if (!got) ++plan_->lock_failures;
    return got;
  }
  void Unlock() override { inner_->Unlock(); }
  std::shared_ptr<const Mapping> Map(std::uint64_t size) override { return inner_->Map(size); }
  std::uint32_t OsPageSize() const override { return inner_->OsPageSize(); }
  bool IsAt(const std::string& path) const override { return inner_->IsAt(path); }

 private:
  std::unique_ptr<File> inner_;
  std::shared_ptr<FaultPlan> plan_;
};

inline Options FaultyOptions(const std::shared_ptr<FaultPlan>& plan, Options base = {}) {
  base.open_file = [plan](const std::string& path, bool read_only, std::uint32_t mode) {
    return std::make_unique<FaultyFile>(OpenPosixFile(path, read_only, mode), plan);
  };
  return base;
}

// A file kept in memory, for tests that open thousands of variants of a
// small file. Its capacity is fixed so that mappings can point straight at it.
struct MemStore {
  explicit MemStore(std::size_t capacity)
      : bytes(std::make_unique<std::byte[]>(capacity)), capacity(capacity) {}
  void Assign(const std::vector<std::byte>& content) {
    std::memcpy(bytes.get(), content.data(), content.size());
    size = content.size();
  }
  std::unique_ptr<std::byte[]> bytes;
  std::size_t capacity;
  std::size_t size = 0;
};

class MemFile final : public File {
 public:
  explicit MemFile(std::shared_ptr<MemStore> store) : store_(std::move(store)) {}
  std::size_t ReadAt(std::span<std::byte> buf, std::uint64_t offset) override {
    if (offset >= store_->size) return 0;
    const std::size_t n = std::min<std::size_t>(buf.size(), store_->size - offset);
    std::memcpy(buf.data(), store_->bytes.get() + offset, n);
    return n;
  }
  void WriteAt(std::span<const std::byte> data, std::uint64_t offset) override {
    if (offset + data.size() > store_->capacity) throw Error("write: no space", Code::kIo);
    std::memcpy(store_->bytes.get() + offset, data.data(), data.size());
    store_->size = std::max<std::size_t>(store_->size, offset + data.size());
  }
  void Sync() override {}
  std::uint64_t Size() override { return store_->size; }
  void Truncate(std::uint64_t size) override {
    if (size > store_->capacity) throw Error("truncate: no space", Code::kIo);
    if (size > store_->size)
      std::memset(store_->bytes.get() + store_->size, 0, size - store_->size);
    store_->size = size;
  }
  bool TryLock(bool) override { return true; }
  void Unlock() override {}
  std::shared_ptr<const Mapping> Map(std::uint64_t size) override {
    struct View final : Mapping {
      std::shared_ptr<MemStore> store;
      std::size_t size;
      std::span<const std::byte> bytes() const override { return {store->bytes.get(), size}; }
    };
    if (size > store_->capacity) throw Error("mmap: no space", Code::kIo);
    auto v = std::make_shared<View>();
    v->store = store_;
    v->size = size;
    return v;
  }
  std::uint32_t OsPageSize() const override { return 4096; }

 private:
  std::shared_ptr<MemStore> store_;
};

inline Options MemOptions(const std::shared_ptr<MemStore>& store, Options base = {}) {
  base.open_file = [store](const std::string&, bool, std::uint32_t) {
    return std::make_unique<MemFile>(store);
  };
  return base;
}

// Options whose file layer skips flushes: for tests that commit often.
inline Options NoSyncOptions(Options base = {}) {
  auto plan = std::make_shared<FaultPlan>();
  plan->skip_sync = true;
  return FaultyOptions(plan, std::move(base));
}

}  // namespace pomly::engine::testing
