// Helpers for the engine's tests: a fixture with a database in a temporary
// folder, a file wrapper that fails chosen writes and flushes, and raw byte
// access to the file.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "internal/testing/test_util.h"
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
  bool TryLock(bool exclusive) override { return inner_->TryLock(exclusive); }
  void Unlock() override { inner_->Unlock(); }
  std::shared_ptr<const Mapping> Map(std::uint64_t size) override { return inner_->Map(size); }
  std::uint32_t OsPageSize() const override { return inner_->OsPageSize(); }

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

// Options whose file layer skips flushes: for tests that commit often.
inline Options NoSyncOptions(Options base = {}) {
  auto plan = std::make_shared<FaultPlan>();
  plan->skip_sync = true;
  return FaultyOptions(plan, std::move(base));
}

inline std::vector<std::byte> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::byte> out(std::filesystem::file_size(path));
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return out;
}

inline void WriteFileBytes(const std::filesystem::path& path, const std::vector<std::byte>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Every bucket and key of a database as one ordered list of lines, nested
// buckets indented, for comparing whole contents.
inline void DumpBucket(const Bucket& b, const std::string& indent, std::vector<std::string>& out) {
  b.ForEach([&](const Entry& e) {
    if (e.is_bucket) {
      out.push_back(indent + "[" + std::string(e.key) + "]");
      DumpBucket(*b.Child(e.key), indent + "  ", out);
    } else {
      out.push_back(indent + std::string(e.key) + "=" + std::string(e.value));
    }
  });
}

inline std::vector<std::string> Dump(DB& db) {
  std::vector<std::string> out;
  db.View([&](Tx& tx) {
    auto c = tx.Cursor();
    for (auto e = c.First(); e; e = c.Next()) {
      out.push_back("[" + std::string(e->key) + "]");
      DumpBucket(*tx.Bucket(e->key), "  ", out);
    }
  });
  return out;
}

// A database in a fresh temporary folder.
class EngineTest : public ::testing::Test {
 protected:
  [[nodiscard]] std::string path() const { return (dir_ / "test.db").string(); }
  DB Open(const Options& options = {}) { return DB::Open(path(), options); }
  // Runs the consistency check on the current state.
  static void ExpectConsistent(DB& db) {
    db.View([](Tx& tx) { EXPECT_NO_THROW(tx.Check()); });
  }

  pomly::testing::ScopedTempDir dir_;
};

}  // namespace pomly::engine::testing
