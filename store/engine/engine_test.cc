/*
 * Creates a database in a temporary directory, stores one key in an update and reads it back in a
 * separate view.
 */
#include <gtest/gtest.h>

#include "internal/testing/test_util.h"
#include "store/engine/db.h"

namespace pomly::engine {
namespace {

TEST(EngineSmokeTest, PutGet) {
  pomly::testing::ScopedTempDir dir;
  DB db = DB::Open((dir / "db").string());
  db.Update([](Tx& tx) { tx.CreateBucket("a").Put("k", "v"); });
  db.View([](Tx& tx) { EXPECT_EQ(tx.Bucket("a")->Get("k"), "v"); });
}

}  // namespace
}  // namespace pomly::engine
