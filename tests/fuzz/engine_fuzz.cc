// libFuzzer target: an arbitrary file opened, walked and changed by our engine.
// Whatever the bytes, the engine must answer with a pomly::Error or a result,
// never a crash, a hang, an out-of-bounds access or an unbounded allocation.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "internal/errors/error.h"
#include "store/engine/db.h"

namespace {

using pomly::engine::Bucket;
using pomly::engine::Cursor;
using pomly::engine::Tx;

// Nesting depth past which the walk stops (the engine bounds its own trees;
// this only keeps a pathological input from making the walk itself slow).
constexpr int kMaxDepth = 16;

// The one file each input is written to, removed when the fuzzer exits. Never
// freed: the exit handler runs after static destructors.
const std::string& scratchPath() {
  static const std::string* path = [] {
    std::random_device rd;
    auto* p = new std::string(
        (std::filesystem::temp_directory_path() / ("pomly-fuzz-" + std::to_string(rd()) + ".db"))
            .string());
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove(scratchPath(), ec);
    });
    return p;
  }();
  return *path;
}

// Visits every entry forwards and backwards, looks each key up again and
// seeks to it, and descends into nested buckets.
std::size_t walk(const Bucket& b, int depth) {
  std::size_t seen = 0;
  Cursor c = b.Cursor();
  for (auto e = c.First(); e; e = c.Next()) {
    ++seen;
    if (e->is_bucket) {
      if (auto child = b.Child(e->key); child && depth < kMaxDepth) seen += walk(*child, depth + 1);
    } else {
      (void)b.Get(e->key);
    }
  }
  for (auto e = c.Last(); e; e = c.Prev()) ++seen;
  if (auto e = c.First()) {
    std::string key(e->key);
    (void)c.Seek(key);
    (void)c.Prev();
    key.push_back('\xff');
    (void)c.Seek(key);
    (void)c.Prev();
  }
  return seen;
}

std::size_t walkAll(Tx& tx) {
  std::size_t seen = 0;
  Cursor top = tx.Cursor();
  for (auto e = top.First(); e; e = top.Next()) {
    if (auto b = tx.Bucket(e->key)) seen += walk(*b, 0);
  }
  return seen;
}

// A small change in every top-level bucket: a put, a delete of the first
// plain key, and a nested bucket; then one new top-level bucket.
void change(Tx& tx) {
  Cursor top = tx.Cursor();
  for (auto e = top.First(); e; e = top.Next()) {
    auto b = tx.Bucket(e->key);
    if (!b) continue;
    b->Put("fuzz-key", std::string(600, 'v'));
    Cursor c = b->Cursor();
    for (auto k = c.First(); k; k = c.Next()) {
      if (!k->is_bucket) {
        c.Delete();
        break;
      }
    }
    b->CreateBucketIfNotExists("fuzz-bucket").Put("k", "v");
  }
  tx.CreateBucketIfNotExists("fuzz-top").Put("k", std::string(5000, 'w'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = scratchPath();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  try {
    pomly::engine::DB db = pomly::engine::DB::Open(path);
    bool consistent = false;
    db.View([&](Tx& tx) {
      (void)walkAll(tx);
      try {
        tx.Check();
        consistent = true;
      } catch (const pomly::Error&) {
        // Still worth changing: the write path must cope with damage too.
      }
    });
    db.Update(change);
    db.View([&](Tx& tx) {
      (void)walkAll(tx);
      try {
        tx.Check();
      } catch (const pomly::Error& e) {
        if (!consistent) throw;
        // A commit must never turn a consistent file into an inconsistent one.
        std::fprintf(stderr, "consistent file damaged by a commit: %s\n", e.what());
        std::abort();
      }
    });
    db.Close();
  } catch (const pomly::Error&) {
    // A refused file is a fine answer; only crashes and sanitizer reports count.
  }
  return 0;
}
