// Helpers for the store's tests: write raw records into a database file with
// the engine (to build old or damaged files) and read every bucket back.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "store/engine/db.h"

namespace pomly::store::testing {

using Records = std::vector<std::pair<std::string, std::string>>;
// Bucket name -> key -> value.
using Dump = std::map<std::string, std::map<std::string, std::string>>;

// Fails with "timeout" instead of waiting for ever when a test left the file
// locked.
inline engine::Options shortWait() {
  engine::Options o;
  o.timeout = std::chrono::milliseconds(200);
  return o;
}

// Puts records into the named top-level bucket (created if missing) in one
// transaction. The file must not be held by a client.
inline void WriteRaw(const std::string& path, std::string_view bucket, const Records& records) {
  engine::DB db = engine::DB::Open(path, shortWait());
  db.Update([&](engine::Tx& tx) {
    engine::Bucket b = tx.CreateBucketIfNotExists(bucket);
    for (const auto& [k, v] : records) b.Put(k, v);
  });
}

// Every top-level bucket with its plain keys and values.
inline Dump ReadAll(const std::string& path) {
  Dump out;
  engine::DB db = engine::DB::Open(path, shortWait());
  db.View([&](engine::Tx& tx) {
    engine::Cursor top = tx.Cursor();
    for (auto e = top.First(); e; e = top.Next()) {
      auto& bucket = out[std::string(e->key)];
      tx.Bucket(e->key)->ForEach([&](const engine::Entry& entry) {
        bucket[std::string(entry.key)] = std::string(entry.value);
      });
    }
  });
  return out;
}

}  // namespace pomly::store::testing
