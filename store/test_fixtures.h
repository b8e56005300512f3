// Helpers for the store's tests: write raw records into a database file with
// the engine (to build old or damaged files) and read every bucket back.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/models/session.h"
#include "internal/testing/fake_clock.h"
#include "internal/testing/test_util.h"
#include "store/client.h"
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

// An instant in March 2024 on the local clock (Berlin's in these tests).
inline timeutil::Instant local(int day, int h, int m, int s = 0, int64_t ns = 0) {
  return timeutil::Instant::FromCivil(2024, 3, day, h, m, s, ns, timeutil::Zone::Local());
}

// A completed work session that ran in one stretch.
inline models::Session WorkSession(const timeutil::Instant& start, std::chrono::minutes length,
                                   std::optional<std::vector<std::string>> tags = std::nullopt) {
  models::Session s;
  s.start_time = start;
  s.end_time = start.Add(length);
  s.name = "Work session";
  s.tags = std::move(tags);
  s.timeline = {{s.start_time, s.end_time}};
  s.duration = length;
  s.completed = true;
  return s;
}

// A store client on a new file, with the local zone set to Berlin: keys carry
// the local offset, and the tests are written for this zone.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override { client_ = NewClient(path()); }

  std::string path() const { return (dir_ / "pomly.db").string(); }

  // Stores the sessions under their start times, in one transaction.
  void put(std::vector<models::Session> sessions) {
    std::vector<SessionUpdate> updates;
    for (auto& s : sessions) updates.emplace_back(s.start_time, std::move(s));
    client_->UpdateSessions(updates);
  }

  pomly::testing::ScopedTimeZone tz_{"Europe/Berlin"};
  pomly::testing::ScopedTempDir dir_;
  std::unique_ptr<Client> client_;
};

}  // namespace pomly::store::testing
