// Page allocation: first fitting run, pending ids held back for readers, and
// the checks on loaded ids.
#include "store/engine/freelist.h"

#include <gtest/gtest.h>

#include "internal/testing/test_util.h"

namespace pomly::engine {
namespace {

TEST(FreelistTest, AllocatesTheFirstRunThatFits) {
  Freelist f;
  f.Reset({12, 3, 4, 7, 8, 9, 20, 21, 22, 23}, 100, 2);
  EXPECT_EQ(f.Allocate(3), 7u);  // 3-4 is too short
  EXPECT_EQ(f.Allocate(4), 20u);
  EXPECT_EQ(f.Allocate(2), 3u);
  EXPECT_EQ(f.Allocate(2), 0u);  // only 12 is left
  EXPECT_EQ(f.Allocate(1), 12u);
  EXPECT_EQ(f.Allocate(1), 0u);
  f.Return({{7, 3}, {3, 1}});
  EXPECT_EQ(f.AllIds(), (std::vector<PageId>{3, 7, 8, 9}));
  EXPECT_EQ(f.Allocate(1), 3u);  // lowest first
}

TEST(FreelistTest, FreedIdsWaitUntilReleased) {
  Freelist f;
  f.Reset({5}, 100, 2);
  f.Free(10, 40, 3);  // 40, 41, 42 freed by transaction 10
  f.Free(11, 50, 1);
  EXPECT_EQ(f.free_count(), 1u);
  EXPECT_EQ(f.pending_count(), 4u);
  // Written to the file together: after a reopen all of them are free.
  EXPECT_EQ(f.AllIds(), (std::vector<PageId>{5, 40, 41, 42, 50}));
  EXPECT_EQ(f.Allocate(3), 0u);
  f.Release(9);  // a reader of snapshot 9 may still see them
  EXPECT_EQ(f.Allocate(3), 0u);
  f.Release(10);
  EXPECT_EQ(f.Allocate(3), 40u);
  f.Discard(11);  // transaction 11 rolled back: page 50 is still in use
  EXPECT_EQ(f.pending_count(), 0u);
  EXPECT_EQ(f.AllIds(), (std::vector<PageId>{5}));
}

TEST(FreelistTest, RejectsImpossibleIds) {
  Freelist f;
  EXPECT_ERROR(f.Reset({3, 1}, 100, 9), "page 9 is malformed: free page id out of range");
  EXPECT_ERROR(f.Reset({3, 100}, 100, 9), "page 9 is malformed: free page id out of range");
  EXPECT_ERROR(f.Reset({3, 4, 3}, 100, 9), "page 9 is malformed: free page id listed twice");
  // Ascending, as stored (taken without sorting), and still checked.
  EXPECT_ERROR(f.Reset({3, 3, 4}, 100, 9), "page 9 is malformed: free page id listed twice");
  EXPECT_ERROR(f.Reset({0, 3, 4}, 100, 9), "page 9 is malformed: free page id out of range");
  f.Reset({3}, 100, 9);
  f.Free(7, 3, 1);  // freed although already free: the tree reached it twice
  EXPECT_ERROR(f.AllIds(), "page 3 is reachable more than once");
}

}  // namespace
}  // namespace pomly::engine
