// The engine's operations as the store sees them: results, error texts,
// transactions and their lifetimes, cursor walks, sizes and locking.
#include <stdexcept>

#include "store/engine/test_util.h"

namespace pomly::engine {
namespace {

using testing::Dump;
using testing::EngineTest;

// Tests that need existing content start from one plain key and one nested bucket side by side in
// "b", so both kinds of name can be used the wrong way round.
class DBTest : public EngineTest {
 protected:
  // Bucket "b" with "k" = "v" and a nested bucket "n".
  DB OpenWithFixture() {
    // Update commits before the handle is returned, so callers see the fixture as stored state and
    // a rollback of theirs cannot undo it.
    DB db = Open();
    db.Update([](Tx& tx) {
      Bucket b = tx.CreateBucket("b");
      b.Put("k", "v");
      b.CreateBucket("n");
    });
    return db;
  }
};

TEST_F(DBTest, KeyAndBucketErrors) {
  // The op gets both the transaction and the bucket "b", so that one table covers top-level and
  // nested calls; want is the error text expected from it.
  struct Case {
    const char* name;
    std::function<void(Tx&, Bucket&)> op;
    const char* want;
  };
  // One byte over kMaxKeySize. The lambdas below capture it by reference, so it has to outlive the
  // table.
  const std::string key_32769(32769, 'k');
  // An empty name is refused with "bucket name required" only when creating; deleting one is
  // reported as "bucket not found", like any other absent name.
  const Case cases[] = {
      {"put empty key", [](Tx&, Bucket& b) { b.Put("", "v"); }, "key required"},
      {"put long key", [&](Tx&, Bucket& b) { b.Put(key_32769, "v"); }, "key too large"},
      {"put over bucket", [](Tx&, Bucket& b) { b.Put("n", "v"); }, "incompatible value"},
      {"delete bucket key", [](Tx&, Bucket& b) { b.Delete("n"); }, "incompatible value"},
      {"create unnamed", [](Tx&, Bucket& b) { b.CreateBucket(""); }, "bucket name required"},
      {"create existing", [](Tx&, Bucket& b) { b.CreateBucket("n"); }, "bucket already exists"},
      {"create over key", [](Tx&, Bucket& b) { b.CreateBucket("k"); }, "incompatible value"},
      {"create-if over key", [](Tx&, Bucket& b) { b.CreateBucketIfNotExists("k"); },
       "incompatible value"},
      {"create long name", [&](Tx&, Bucket& b) { b.CreateBucket(key_32769); }, "key too large"},
      {"delete missing bucket", [](Tx&, Bucket& b) { b.DeleteBucket("zz"); }, "bucket not found"},
      {"delete key as bucket", [](Tx&, Bucket& b) { b.DeleteBucket("k"); }, "incompatible value"},
      {"cursor delete bucket",
       [](Tx&, Bucket& b) {
         // Seek must land exactly on "n" first: Delete on a cursor that is not on an entry has no
         // effect and would raise nothing.
         auto c = b.Cursor();
         c.Seek("n");
         c.Delete();
       },
       "incompatible value"},
      {"top create unnamed", [](Tx& tx, Bucket&) { tx.CreateBucket(""); }, "bucket name required"},
      {"top create existing", [](Tx& tx, Bucket&) { tx.CreateBucket("b"); },
       "bucket already exists"},
      {"top delete missing", [](Tx& tx, Bucket&) { tx.DeleteBucket("zz"); }, "bucket not found"},
      {"top delete unnamed", [](Tx& tx, Bucket&) { tx.DeleteBucket(""); }, "bucket not found"},
  };
  DB db = OpenWithFixture();
  const auto before = Dump(db);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh transaction per case keeps the cases independent. It has to end before the next
    // iteration, because a second Begin(true) on the same thread would wait for this one for ever.
    Tx tx = db.Begin(true);
    Bucket b = *tx.Bucket("b");
    EXPECT_ERROR(c.op(tx, b), c.want);
    // A refused change leaves the transaction usable.
    b.Put("after", "x");
    EXPECT_EQ(b.Get("after"), "x");
    tx.Rollback();
  }
  // Covers both the refused changes and the "after" keys, which were put successfully and then
  // rolled back.
  EXPECT_EQ(Dump(db), before);
}

TEST_F(DBTest, AbsenceIsNotAnError) {
  DB db = OpenWithFixture();
  db.Update([](Tx& tx) {
    Bucket b = *tx.Bucket("b");
    EXPECT_FALSE(b.Get("missing"));
    EXPECT_FALSE(b.Get("n"));    // a nested bucket's name is no value
    EXPECT_FALSE(b.Child("k"));  // a plain key is no bucket
    EXPECT_FALSE(b.Child("missing"));
    EXPECT_FALSE(tx.Bucket("missing"));
    EXPECT_NO_THROW(b.Delete("missing"));
    // Returns the existing "n" instead of failing. That bucket is empty, so the lookup inside it
    // finds nothing.
    EXPECT_EQ(b.CreateBucketIfNotExists("n").Get("x"), std::nullopt);
    // The largest key is accepted and so is an empty value.
    const std::string key(32768, 'z');
    // The limit is inclusive: 32768 bytes pass here, while 32769 fail in KeyAndBucketErrors.
    b.Put(key, "");
    // An absent key would give an empty optional, which does not equal "", so this tells a stored
    // empty value from a missing one.
    EXPECT_EQ(b.Get(key), "");
  });
}

TEST_F(DBTest, ReadOnlyTransactionRefusesChanges) {
  DB db = OpenWithFixture();
  // Declared after db and therefore destroyed before it. Closing the database waits for open
  // transactions, so the opposite order would hang.
  Tx tx = db.Begin(false);
  Bucket b = *tx.Bucket("b");
  EXPECT_ERROR(b.Put("x", "y"), "tx not writable");
  EXPECT_ERROR(b.Delete("k"), "tx not writable");
  EXPECT_ERROR(b.CreateBucket("x"), "tx not writable");
  // Refused although "n" exists and nothing would have to change: the answer depends on the kind
  // of transaction, not on whether there is work to do.
  EXPECT_ERROR(b.CreateBucketIfNotExists("n"), "tx not writable");
  EXPECT_ERROR(b.DeleteBucket("n"), "tx not writable");
  EXPECT_ERROR(tx.CreateBucket("x"), "tx not writable");
  auto c = b.Cursor();
  // Puts the cursor on an entry, without which the Delete below would do nothing instead of
  // reporting the read-only transaction.
  ASSERT_TRUE(c.First());
  EXPECT_ERROR(c.Delete(), "tx not writable");
  EXPECT_ERROR(tx.Commit(), "tx not writable");
  // The refused Commit did not end the transaction, so its handles still read.
  EXPECT_EQ(b.Get("k"), "v");
}

TEST_F(DBTest, HandlesDieWithTheirTransaction) {
  DB db = OpenWithFixture();
  // Optionals, because neither handle type has a public default constructor and both must outlive
  // the callback that fills them.
  std::optional<Bucket> kept;
  std::optional<Cursor> cursor;
  db.Update([&](Tx& tx) {
    kept = tx.Bucket("b");
    cursor.emplace(kept->Cursor());
  });
  EXPECT_ERROR(kept->Get("k"), "tx closed");
  EXPECT_ERROR(kept->Put("k", "w"), "tx closed");
  EXPECT_ERROR(cursor->First(), "tx closed");

  Tx tx = db.Begin(true);
  tx.Commit();
  EXPECT_FALSE(tx.open());
  EXPECT_ERROR(tx.Commit(), "tx closed");
  EXPECT_ERROR(tx.Bucket("b"), "tx closed");
  // Unlike a second Commit, a Rollback after the end is harmless, so cleanup code may call it
  // without asking first.
  EXPECT_NO_THROW(tx.Rollback());

  // A deleted bucket's handle is dead too.
  db.Update([](Tx& tx) {
    Bucket n = *tx.Bucket("b")->Child("n");
    // The deletion goes through a different handle of "b" than the one "n" came from, so the news
    // has to reach handles already given out.
    tx.Bucket("b")->DeleteBucket("n");
    // The transaction is still open here, which is why the text is "bucket not found" and not "tx
    // closed".
    EXPECT_ERROR(n.Put("x", "y"), "bucket not found");
  });
}

TEST_F(DBTest, KnowsWhetherItsPathStillNamesItsFile) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows refuses to rename over or remove the name of a file that is open and "
                  "mapped, so the path names the open file as long as it is open";
#endif
  DB db = Open();
  EXPECT_TRUE(db.IsAtPath());
  // Another file renamed over the path, as sync tools replace files.
  const std::string other = (dir_ / "other.db").string();
  { std::ofstream(other) << "x"; }
  // The path still exists afterwards but names another file, so a mere existence test would not be
  // enough to pass.
  std::filesystem::rename(other, path());
  EXPECT_FALSE(db.IsAtPath());
  db.Close();
  EXPECT_FALSE(db.IsAtPath());
  // Removed while open.
  std::filesystem::remove(path());
  // The replacement file had to go first: Open lays out a new database only where the file is
  // missing or empty, and that one held a byte.
  DB again = Open();
  EXPECT_TRUE(again.IsAtPath());
  std::filesystem::remove(path());
  EXPECT_FALSE(again.IsAtPath());
}

TEST_F(DBTest, ClosedAndReadOnlyHandles) {
  DB never;
  EXPECT_FALSE(never.is_open());
  EXPECT_ERROR(never.Begin(false), "database not open");

  DB db = OpenWithFixture();
  db.Close();
  EXPECT_FALSE(db.is_open());
  EXPECT_ERROR(db.Begin(false), "database not open");
  EXPECT_ERROR(db.Update([](Tx&) {}), "database not open");
  EXPECT_NO_THROW(db.Close());

  Options ro;
  ro.read_only = true;
  // The handle was closed above, which released its exclusive lock; the shared lock of this open
  // could not be had otherwise.
  db = Open(ro);
  EXPECT_ERROR(db.Update([](Tx&) {}), "database is in read-only mode");
  db.View([](Tx& tx) { EXPECT_EQ(tx.Bucket("b")->Get("k"), "v"); });

  // A read-only open never creates a file.
  try {
    (void)DB::Open((dir_ / "missing.db").string(), ro);
    ADD_FAILURE() << "opened a missing file";
  } catch (const Error& e) {
    // Checks the error's code instead of a fixed text, so that a failure for some other reason
    // does not pass as a missing file.
    EXPECT_TRUE(IsCode(e, Code::kNotFound)) << e.what();
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing.db"));
}

TEST_F(DBTest, NewFileIsOwnerOnly) {
  DB db = Open();
  const auto perms = std::filesystem::status(path()).permissions();
  // Masking with perms::all leaves the read, write and execute bits of owner, group and others,
  // and drops set-id and sticky bits.
  EXPECT_EQ(perms & std::filesystem::perms::all,
            pomly::testing::ShownPerms(std::filesystem::perms::owner_read |
                                       std::filesystem::perms::owner_write));
}

TEST_F(DBTest, UpdateCommitsOrRollsBack) {
  DB db = OpenWithFixture();
  const auto before = Dump(db);
  // The callback's own exception type comes out unchanged, after both the overwritten value and
  // the new bucket "c" have been dropped.
  EXPECT_THROW(db.Update([](Tx& tx) {
    tx.Bucket("b")->Put("k", "changed");
    tx.CreateBucket("c");
    throw std::runtime_error("stop");
  }),
               std::runtime_error);
  EXPECT_EQ(Dump(db), before);
  EXPECT_ERROR(db.Update([](Tx& tx) { tx.Commit(); }), "managed tx commit not allowed");
  // Rollback inside a managed transaction is refused with the same text as Commit, because the
  // engine ends the transaction itself.
  EXPECT_ERROR(db.View([](Tx& tx) { tx.Rollback(); }), "managed tx commit not allowed");
  EXPECT_EQ(Dump(db), before);

  // A transaction begun by hand and dropped rolls back.
  {
    // Leaving the scope has to release the writer as well: if the transaction stayed open, the
    // Update below would wait for ever.
    Tx tx = db.Begin(true);
    tx.Bucket("b")->Put("k", "dropped");
  }
  db.Update([](Tx& tx) { tx.Bucket("b")->Put("k", "kept"); });
  // Reopening makes the next read come from the file and not from anything the old handle kept in
  // memory.
  db.Close();
  db = Open();
  db.View([](Tx& tx) { EXPECT_EQ(tx.Bucket("b")->Get("k"), "kept"); });
  ExpectConsistent(db);
}

TEST_F(DBTest, RollbackLeavesFileAndFreelistAsTheyWere) {
  DB db = OpenWithFixture();
  const Stats before = db.Stats();
  const auto bytes = testing::ReadFileBytes(path());
  {
    Tx tx = db.Begin(true);
    Bucket b = *tx.Bucket("b");
    // 300,000 bytes of values outgrow even the largest page size of 65536, so the rollback has
    // page splits and new pages to undo.
    for (int i = 0; i < 3000; ++i) b.Put("key" + std::to_string(i), std::string(100, 'x'));
    tx.Rollback();
  }
  const Stats after = db.Stats();
  EXPECT_EQ(after.tx_id, before.tx_id);
  EXPECT_EQ(after.high_water, before.high_water);
  // Only the sum is compared: pages can move from pending to free once no reader needs them,
  // without any page being gained or lost.
  EXPECT_EQ(after.free_pages + after.pending_pages, before.free_pages + before.pending_pages);
  EXPECT_EQ(testing::ReadFileBytes(path()), bytes);
}

// Opening the store runs read-write transactions that usually find nothing
// to do: they leave the file untouched (no meta, no flush), and the commits
// after them still alternate the meta slots as the file expects.
TEST_F(DBTest, CommitThatChangedNothingLeavesTheFileAsItWas) {
  DB db = OpenWithFixture();
  const Stats before = db.Stats();
  const auto bytes = testing::ReadFileBytes(path());
  // The create calls find their buckets in place and the rest only reads, so the commit has
  // nothing to write.
  db.Update([](Tx& tx) {
    Bucket b = tx.CreateBucketIfNotExists("b");
    b.CreateBucketIfNotExists("n");
    EXPECT_EQ(b.Get("k"), "v");
    auto c = b.Cursor();
    EXPECT_EQ(c.First()->key, "k");
  });
  // Deleting an absent key must not count as a change either.
  db.Update([](Tx& tx) { tx.Bucket("b")->Delete("absent"); });
  EXPECT_EQ(db.Stats().tx_id, before.tx_id);
  EXPECT_EQ(testing::ReadFileBytes(path()), bytes);

  db.Update([](Tx& tx) { tx.Bucket("b")->Put("k2", "v2"); });
  // Exactly one higher: the two empty commits used up no ids, so the numbering in the file has no
  // gap.
  EXPECT_EQ(db.Stats().tx_id, before.tx_id + 1);
  db.Close();
  // The meta is now chosen afresh from the file. Getting the new id back shows that the last
  // commit's meta is the one found.
  db = Open();
  EXPECT_EQ(db.Stats().tx_id, before.tx_id + 1);
  db.View([](Tx& tx) { EXPECT_EQ(tx.Bucket("b")->Get("k2"), "v2"); });
  ExpectConsistent(db);
}

// --- cursors ---

std::vector<std::string> keysForward(Cursor& c) {
  std::vector<std::string> out;
  // Starts over from First wherever the cursor was, and copies the keys because the entry's views
  // end with the transaction.
  for (auto e = c.First(); e; e = c.Next()) out.emplace_back(e->key);
  return out;
}

TEST_F(DBTest, CursorEnds) {
  DB db = Open();
  db.Update([](Tx& tx) {
    Bucket empty = tx.CreateBucket("empty");
    auto c = empty.Cursor();
    EXPECT_FALSE(c.First());
    EXPECT_FALSE(c.Last());
    EXPECT_FALSE(c.Seek("a"));
    EXPECT_FALSE(c.Prev());
    EXPECT_FALSE(c.Next());

    Bucket b = tx.CreateBucket("b");
    for (const char* k : {"b", "d", "f"}) b.Put(k, std::string(k) + "v");
    // Nested buckets sort among the plain keys, so the walk order is b, c, d, f although "c" was
    // added last.
    b.CreateBucket("c");
    auto d = b.Cursor();
    EXPECT_EQ(d.Seek("d")->key, "d");  // exact
    EXPECT_EQ(d.Seek("e")->key, "f");  // between
    EXPECT_EQ(d.Seek("a")->key, "b");  // before all
    EXPECT_FALSE(d.Seek("g"));         // after all ...
    EXPECT_EQ(d.Prev()->key, "f");     // ... then previous is the last
    // Stepping past the end leaves the cursor after the last entry, not on it; the Prev that
    // follows therefore returns "f" again and not "d".
    EXPECT_FALSE(d.Next());
    EXPECT_EQ(d.Prev()->key, "f");
    EXPECT_EQ(d.First()->key, "b");
    EXPECT_FALSE(d.Prev());         // before the first
    EXPECT_EQ(d.Next()->key, "b");  // and back in
    EXPECT_EQ(d.Last()->value, "fv");
    const auto nested = d.Seek("c");
    ASSERT_TRUE(nested);
    EXPECT_TRUE(nested->is_bucket);
    EXPECT_EQ(nested->value, "");
    EXPECT_EQ(d.Prev()->key, "b");
  });
}

// Walks that delete or add entries, over a tree deep enough to have branch
// pages, both straight from the file and after earlier changes in the same
// transaction.
TEST_F(DBTest, WalksThatChangeTheBucket) {
  // With 8-byte keys and 50-byte values this is 290,000 bytes, more than one page of any allowed
  // size can hold.
  constexpr int kKeys = 5000;
  auto key = [](int i) {
    char buf[16];
    // Zero padding makes byte order equal numeric order; without it "key10" would sort before
    // "key9".
    std::snprintf(buf, sizeof buf, "key%05d", i);
    return std::string(buf);
  };
  for (const bool touched_first : {false, true}) {
    SCOPED_TRACE(touched_first);
    // Each round needs a new file. The previous round's handle is already closed, as it went out
    // of scope with the loop body, and removing a missing file is no error.
    std::filesystem::remove(path());
    DB db = Open();
    db.Update([&](Tx& tx) {
      Bucket b = tx.CreateBucket("b");
      for (int i = 0; i < kKeys; ++i) b.Put(key(i), std::string(50, 'v'));
    });

    // Delete every other entry through the cursor.
    db.Update([&](Tx& tx) {
      Bucket b = *tx.Bucket("b");
      // Changes a value under a key that the walk keeps, so the entry count and the expected
      // survivors are the same in both rounds.
      if (touched_first) b.Put(key(1), "changed");
      auto c = b.Cursor();
      int seen = 0;
      for (auto e = c.First(); e; e = c.Next(), ++seen) {
        // Deletes positions 0, 2, 4 and so on. Next must then return the entry after the deleted
        // one; skipping one would make the final count too low.
        if (seen % 2 == 0) c.Delete();
      }
      EXPECT_EQ(seen, kKeys);
    });
    db.View([&](Tx& tx) {
      auto c = tx.Bucket("b")->Cursor();
      const auto keys = keysForward(c);
      ASSERT_EQ(keys.size(), std::size_t{kKeys / 2});
      // The odd numbers remain: keys[0] is key00001 and keys[2499] is key04999.
      for (int i = 0; i < kKeys / 2; ++i) EXPECT_EQ(keys[i], key(2 * i + 1));
    });
    ExpectConsistent(db);

    // Re-key every entry: delete at the cursor, put under a key that sorts
    // right after it and one at the end. Each old entry is visited once.
    db.Update([&](Tx& tx) {
      Bucket b = *tx.Bucket("b");
      auto c = b.Cursor();
      int seen = 0;
      for (auto e = c.First(); e; e = c.Next(), ++seen) {
        const std::string k(e->key);
        // Only keys added during this walk contain a plus sign. For instance, key00001+ sorts
        // between key00001 and key00003, right in the cursor's path, and still must not be
        // returned.
        ASSERT_EQ(k.find('+'), std::string::npos) << "visited a new entry: " << k;
        c.Delete();
        b.Put(k + "+", "moved");
        // The tilde sorts after "k", so these entries pile up beyond the last old key, where a
        // walk could otherwise run on into them.
        b.Put("~" + k + "+", "end");
      }
      EXPECT_EQ(seen, kKeys / 2);
    });
    db.View([&](Tx& tx) {
      auto c = tx.Bucket("b")->Cursor();
      // Each of the 2500 old entries was replaced by two new ones, which gives 5000 again.
      EXPECT_EQ(keysForward(c).size(), std::size_t{kKeys});
    });

    // Delete everything walking backwards.
    db.Update([&](Tx& tx) {
      auto c = tx.Bucket("b")->Cursor();
      int seen = 0;
      for (auto e = c.Last(); e; e = c.Prev(), ++seen) c.Delete();
      EXPECT_EQ(seen, kKeys);
      // The bucket is already empty inside the transaction that emptied it, before any commit.
      EXPECT_FALSE(c.First());
    });
    ExpectConsistent(db);
  }
}

// --- sizes ---

TEST_F(DBTest, ManyKeysLongKeysAndLargeValues) {
  DB db = Open();
  const std::string long_key(32768, 'L');
  std::string big(5 << 20, '\0');
  // The pattern repeats every 251 bytes, which does not divide any power-of-two page size. A
  // 4096-byte page starts 80 steps further into it than the page before, so pages swapped or
  // shifted by one would not compare equal.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i % 251);
  db.Update([&](Tx& tx) {
    Bucket b = tx.CreateBucket("many");
    for (int i = 0; i < 100000; ++i) {
      // Scattered order, so inserts land all over the tree.
      const int k = static_cast<int>((static_cast<std::uint64_t>(i) * 7919) % 100000);
      b.Put("k" + std::to_string(k), std::to_string(k));
    }
    Bucket l = tx.CreateBucket("large");
    l.Put(long_key, "long key");
    // Also 32768 bytes long and different from long_key only in the last byte, so ordering the two
    // takes a comparison of the full length.
    l.Put(long_key.substr(1) + "M", std::string(40000, 'w'));
    l.Put("big", big);
  });
  db.Close();
  db = Open();
  db.View([&](Tx& tx) {
    Bucket b = *tx.Bucket("many");
    int n = 0;
    std::string prev;
    b.ForEach([&](const Entry& e) {
      // Strictly less, so a repeated key fails as well as a misplaced one. The empty starting
      // value sorts before the first key.
      EXPECT_LT(prev, e.key);
      EXPECT_EQ("k" + std::string(e.value), e.key);
      prev = e.key;
      ++n;
    });
    EXPECT_EQ(n, 100000);
    EXPECT_EQ(b.Get("k99999"), "99999");
    Bucket l = *tx.Bucket("large");
    EXPECT_EQ(l.Get(long_key), "long key");
    EXPECT_EQ(l.Get("big"), big);
    tx.Check();
  });
  // Shrink it again: deletes merge pages back together.
  db.Update([&](Tx& tx) {
    Bucket b = *tx.Bucket("many");
    for (int i = 0; i < 100000; ++i) {
      // Keeps the multiples of 10, which are the 10000 entries counted below.
      if (i % 10 != 0) b.Delete("k" + std::to_string(i));
    }
    tx.Bucket("large")->Delete("big");
  });
  db.View([&](Tx& tx) {
    int n = 0;
    tx.Bucket("many")->ForEach([&](const Entry&) { ++n; });
    EXPECT_EQ(n, 10000);
    tx.Check();
  });
}

TEST_F(DBTest, NestedBucketsAndTheirDeletion) {
  DB db = Open();
  db.Update([](Tx& tx) {
    Bucket b = tx.CreateBucket("a");
    for (int depth = 0; depth < 5; ++depth) {
      for (int i = 0; i < 300; ++i) b.Put("k" + std::to_string(i), std::string(30, 'x'));
      b.CreateBucket("small").Put("s", "1");  // stays inline
      // Moves down one level per round, so rounds 0 to 4 fill "a" and four buckets under it, and
      // the fifth "deeper" stays empty.
      b = b.CreateBucket("deeper");
    }
  });
  ExpectConsistent(db);
  db.View([](Tx& tx) {
    Bucket b = *tx.Bucket("a");
    for (int depth = 0; depth < 5; ++depth) {
      EXPECT_EQ(b.Get("k299"), std::string(30, 'x'));
      EXPECT_EQ(b.Child("small")->Get("s"), "1");
      b = *b.Child("deeper");
    }
  });
  const Stats full = db.Stats();
  // Deleting the middle of the chain frees every page below it.
  db.Update([](Tx& tx) { tx.Bucket("a")->Child("deeper")->DeleteBucket("deeper"); });
  // "a" and its first "deeper" are left, and the next transaction works on those two.
  ExpectConsistent(db);
  db.Update([](Tx& tx) {
    // Change a nested bucket, then delete its parent in the same transaction.
    tx.Bucket("a")->Child("deeper")->Put("late", "x");
    // The pages just changed by the Put are not in the file yet, so the deletion has to deal with
    // uncommitted state as well as stored pages.
    tx.DeleteBucket("a");
    EXPECT_FALSE(tx.Bucket("a"));
  });
  ExpectConsistent(db);
  const Stats empty = db.Stats();
  // Pages freed by the latest commits may still be pending, so both counts are added on each side.
  EXPECT_GT(empty.free_pages + empty.pending_pages, full.free_pages + full.pending_pages + 20);
}

}  // namespace
}  // namespace pomly::engine
