// Failing writes and flushes during a commit: each one in turn must surface as
// the commit's error, roll the transaction back, leave the file as it was and
// let the next commit succeed.
#include "store/engine/test_util.h"

namespace pomly::engine {
namespace {

using testing::Dump;
using testing::EngineTest;
using testing::FaultPlan;

void initial(Tx& tx) {
  Bucket b = tx.CreateBucket("b");
  for (int i = 0; i < 300; ++i) b.Put("key" + std::to_string(i), std::string(100, 'a'));
  b.CreateBucket("nested").Put("n", "1");
}

// Rewrites most pages, grows the file and writes a large freelist.
void bigChange(Tx& tx) {
  Bucket b = *tx.Bucket("b");
  for (int i = 0; i < 300; i += 2) b.Delete("key" + std::to_string(i));
  for (int i = 0; i < 2000; ++i) b.Put("new" + std::to_string(i), std::string(200, 'b'));
  b.Child("nested")->Put("n", "2");
  b.Put("overflow", std::string(20000, 'c'));
  tx.CreateBucket("c").Put("x", "y");
}

void smallChange(Tx& tx) { tx.Bucket("b")->Put("key1", "small"); }

class FaultTest : public EngineTest {
 protected:
  FaultTest() { plan_->skip_sync = true; }
  DB OpenFaulty() { return Open(testing::FaultyOptions(plan_)); }
  std::shared_ptr<FaultPlan> plan_ = std::make_shared<FaultPlan>();
};

TEST_F(FaultTest, EveryWriteAndFlushOfACommitFailsInTurn) {
  // How many writes and flushes the commit makes.
  std::filesystem::remove(path());
  int writes = 0;
  int syncs = 0;
  std::vector<std::string> after_small;
  {
    DB db = OpenFaulty();
    db.Update(initial);
    plan_->Arm(-1, -1);
    db.Update(bigChange);
    writes = plan_->writes;
    syncs = plan_->syncs;
  }
  ASSERT_GE(writes, 2);  // pages (possibly in several runs), then the meta
  ASSERT_EQ(syncs, 2);   // after the pages, after the meta

  struct Point {
    bool write;
    int index;
    bool torn;
  };
  std::vector<Point> points;
  for (int i = 0; i < writes; ++i) {
    points.push_back({true, i, false});
    points.push_back({true, i, true});
  }
  for (int i = 0; i < syncs; ++i) points.push_back({false, i, false});

  for (const Point& p : points) {
    SCOPED_TRACE(::testing::Message()
                 << (p.write ? "write " : "sync ") << p.index << (p.torn ? " torn" : ""));
    for (const bool reopen_first : {false, true}) {
      SCOPED_TRACE(reopen_first ? "reopened before the next commit" : "same handle");
      std::filesystem::remove(path());
      plan_->Arm(-1, -1);
      DB db = OpenFaulty();
      db.Update(initial);
      const auto before = Dump(db);
      const auto stats = db.Stats();

      plan_->torn = p.torn;
      plan_->Arm(p.write ? p.index : -1, p.write ? -1 : p.index);
      EXPECT_ERROR(db.Update(bigChange),
                   p.write ? "write: injected fault" : "sync: injected fault");
      plan_->torn = false;
      plan_->Arm(-1, -1);

      // Rolled back in memory: same content, same transaction id, no pages lost.
      EXPECT_EQ(Dump(db), before);
      EXPECT_EQ(db.Stats().tx_id, stats.tx_id);
      if (reopen_first) {
        // ... and on disk: the failed commit's meta never becomes current.
        db.Close();
        db = OpenFaulty();
        EXPECT_EQ(Dump(db), before);
      }
      db.View([](Tx& tx) { tx.Check(); });

      db.Update(smallChange);
      db.Update(bigChange);
      const auto want = Dump(db);
      db.Close();
      db = OpenFaulty();
      EXPECT_EQ(Dump(db), want);
      db.View([](Tx& tx) { tx.Check(); });
    }
  }
}

// A failure while creating a file leaves nothing that later opens take for a
// database, and the next open starts over.
TEST_F(FaultTest, FailedCreationCanBeRetried) {
  for (const bool fail_write : {true, false}) {
    SCOPED_TRACE(fail_write);
    std::filesystem::remove(path());
    plan_->Arm(fail_write ? 0 : -1, fail_write ? -1 : 0);
    EXPECT_THROW(OpenFaulty(), Error);
    plan_->Arm(-1, -1);
    DB db = OpenFaulty();
    db.Update(initial);
    db.View([](Tx& tx) { tx.Check(); });
  }
}

}  // namespace
}  // namespace pomly::engine
