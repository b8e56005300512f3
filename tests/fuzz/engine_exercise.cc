#include "tests/fuzz/engine_exercise.h"

#include <string>

#include "internal/errors/error.h"
#include "store/engine/db.h"

namespace pomly::fuzz {

namespace {

using engine::Bucket;
using engine::Cursor;
using engine::Tx;

// Nesting depth past which the walk stops (the engine bounds its own trees;
// this only keeps a pathological input from making the walk itself slow).
constexpr int kMaxDepth = 16;

// Visits every entry forwards, backwards and forwards from a seek, looks each
// key up again, and descends into nested buckets.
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
    // A range scan: walks from a seek read ahead of where they stand.
    for (auto r = c.Seek(key); r; r = c.Next()) ++seen;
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

void ExerciseFile(const std::string& path) {
  try {
    engine::DB db = engine::DB::Open(path);
    bool consistent = false;
    db.View([&](Tx& tx) {
      (void)walkAll(tx);
      try {
        tx.Check();
        consistent = true;
      } catch (const Error&) {
        // Still worth changing: the write path must cope with damage too.
      }
    });
    db.Update(change);
    db.View([&](Tx& tx) {
      (void)walkAll(tx);
      try {
        tx.Check();
      } catch (const Error& e) {
        if (!consistent) throw;
        throw DamagedByCommit(e.what());
      }
    });
    db.Close();
  } catch (const Error&) {
    // A refused file is a fine answer.
  }
}

}  // namespace pomly::fuzz
