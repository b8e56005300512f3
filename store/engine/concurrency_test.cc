// Transactions alongside each other in one process, and the file lock
// between handles.
#include <atomic>
#include <thread>

#include "store/engine/test_util.h"

namespace pomly::engine {
namespace {

using testing::EngineTest;

class ConcurrencyTest : public EngineTest {};

// --- transactions alongside each other ---

// A reader's snapshot stays intact while writers replace every page and grow
// the file (and its mapping) many times over.
TEST_F(ConcurrencyTest, ReaderKeepsItsSnapshotWhileWritersCommit) {
  DB db = Open();
  db.Update([](Tx& tx) { tx.CreateBucket("b").Put("gen", "0"); });
  Tx reader = db.Begin(false);
  Bucket snapshot = *reader.Bucket("b");
  for (int gen = 1; gen <= 20; ++gen) {
    db.Update([&](Tx& tx) {
      Bucket b = *tx.Bucket("b");
      b.Put("gen", std::to_string(gen));
      for (int i = 0; i < 200; ++i)
        b.Put(std::to_string(gen) + "/" + std::to_string(i), std::string(500, 'x'));
    });
    EXPECT_EQ(snapshot.Get("gen"), "0");
    EXPECT_FALSE(snapshot.Get("1/0"));
  }
  EXPECT_GT(db.Stats().mapped_size, 1u << 20);
  // Everything the writers freed waits for the reader.
  const std::size_t held = db.Stats().pending_pages;
  EXPECT_GT(held, 20u);
  reader.Rollback();
  db.Update([](Tx&) {});  // releases what the reader held
  EXPECT_LT(db.Stats().pending_pages, 5u);
  ExpectConsistent(db);
}

TEST_F(ConcurrencyTest, ConcurrentReadersSeeWholeCommits) {
  DB db = Open();
  db.Update([](Tx& tx) {
    Bucket b = tx.CreateBucket("b");
    b.Put("a", "0");
    b.Put("z", "0");
  });
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      while (!stop) {
        db.View([&](Tx& tx) {
          Bucket b = *tx.Bucket("b");
          // Every commit writes both keys with the same value.
          EXPECT_EQ(b.Get("a"), b.Get("z"));
        });
        ++reads;
      }
    });
  }
  for (int i = 1; i <= 100; ++i) {
    db.Update([&](Tx& tx) {
      Bucket b = *tx.Bucket("b");
      b.Put("a", std::to_string(i));
      for (int j = 0; j < 20; ++j) b.Put("m" + std::to_string(i * 20 + j), std::string(200, 'x'));
      b.Put("z", std::to_string(i));
    });
  }
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_GT(reads, 0);
  ExpectConsistent(db);
}

TEST_F(ConcurrencyTest, WritersTakeTurns) {
  DB db = Open(testing::NoSyncOptions());
  db.Update([](Tx& tx) { tx.CreateBucket("b").Put("n", "0"); });
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        db.Update([](Tx& tx) {
          Bucket b = *tx.Bucket("b");
          const int n = std::stoi(std::string(*b.Get("n")));
          b.Put("n", std::to_string(n + 1));
        });
      }
    });
  }
  for (auto& t : writers) t.join();
  db.View([](Tx& tx) { EXPECT_EQ(tx.Bucket("b")->Get("n"), "200"); });
}

// --- the file lock ---

TEST_F(ConcurrencyTest, SecondOpenOfTheFileTimesOut) {
  Options quick;
  quick.timeout = std::chrono::milliseconds(120);
  DB first = Open();
  EXPECT_ERROR(Open(quick), "timeout");
  Options ro = quick;
  ro.read_only = true;
  EXPECT_ERROR(Open(ro), "timeout");
  first.Close();
  DB second = Open(quick);
  EXPECT_TRUE(second.is_open());
  second.Close();

  // Readers share the file; a writer waits for them.
  DB r1 = Open(ro);
  DB r2 = Open(ro);
  EXPECT_ERROR(Open(quick), "timeout");
}

TEST_F(ConcurrencyTest, LockIsWaitedForUntilReleased) {
  auto plan = std::make_shared<testing::FaultPlan>();
  Options patient = testing::FaultyOptions(plan);
  patient.timeout = std::chrono::seconds(30);
  DB first = Open();
  DB second;
  std::thread opener([&] { second = Open(patient); });
  // Let go only once the second open has found the file held.
  while (plan->lock_failures == 0) std::this_thread::yield();
  first.Close();
  opener.join();
  EXPECT_TRUE(second.is_open());
}

}  // namespace
}  // namespace pomly::engine
