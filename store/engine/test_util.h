// Helpers for the engine's tests: a fixture with a database in a temporary
// folder, raw byte access to the file and whole-database dumps. The file
// layer fakes are in file_fakes.h.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "internal/testing/test_util.h"
#include "store/engine/db.h"
#include "store/engine/file.h"
#include "store/engine/file_fakes.h"

namespace pomly::engine::testing {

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

// The same as the transaction sees it, its own uncommitted changes included.
inline std::vector<std::string> Dump(Tx& tx) {
  std::vector<std::string> out;
  auto c = tx.Cursor();
  for (auto e = c.First(); e; e = c.Next()) {
    out.push_back("[" + std::string(e->key) + "]");
    DumpBucket(*tx.Bucket(e->key), "  ", out);
  }
  return out;
}

inline std::vector<std::string> Dump(DB& db) {
  std::vector<std::string> out;
  db.View([&](Tx& tx) { out = Dump(tx); });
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
