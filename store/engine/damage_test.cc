// Damaged files: truncated at every length, bytes flipped at random, and
// hand-made faults (cycles, ids out of range, malformed pages). Every one must
// end in a pomly::Error or in consistent reads, never in a crash, a hang or a
// huge allocation.
#include <random>

#include "store/engine/format.h"
#include "store/engine/meta.h"
#include "store/engine/page.h"
#include "store/engine/test_util.h"

namespace pomly::engine {
namespace {

using testing::EngineTest;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

constexpr std::uint32_t kPsz = 1024;

// Reads everything the file holds, in both directions, as a user might.
void walk(const Bucket& b, int depth) {
  auto c = b.Cursor();
  for (auto e = c.First(); e; e = c.Next()) {
    if (e->is_bucket) {
      if (auto child = b.Child(e->key)) walk(*child, depth + 1);
    } else {
      (void)b.Get(e->key);
    }
  }
  for (auto e = c.Last(); e; e = c.Prev()) {
  }
  // A range scan: walks from a seek read ahead of where they stand.
  for (auto e = c.Seek("key050"); e; e = c.Next()) {
  }
}

// Runs fn; a pomly::Error is an acceptable outcome, anything else fails the
// test (gtest reports other exceptions).
template <typename Fn>
bool survives(Fn&& fn) {
  try {
    fn();
    return true;
  } catch (const Error&) {
    return false;
  }
}

// Opens the file (read-only or not), reads all of it, checks it and, when
// writable, changes it and reads it again.
void exercise(const std::shared_ptr<testing::MemStore>& store, bool writable) {
  Options o = testing::MemOptions(store);
  o.read_only = !writable;
  DB db;
  if (!survives([&] { db = DB::Open("mem", o); })) return;
  survives([&] {
    db.View([](Tx& tx) {
      auto c = tx.Cursor();
      for (auto e = c.First(); e; e = c.Next()) {
        if (auto b = tx.Bucket(e->key)) walk(*b, 0);
      }
    });
  });
  survives([&] { db.View([](Tx& tx) { tx.Check(); }); });
  if (!writable) return;
  survives([&] {
    db.Update([](Tx& tx) {
      Bucket a = tx.CreateBucketIfNotExists("a");
      for (int i = 0; i < 40; ++i) a.Put("key" + std::to_string(i * 3), std::string(50, 'z'));
      a.Delete("key010");
      if (auto b = tx.Bucket("b")) {
        if (b->Child("nested")) b->DeleteBucket("nested");
      }
      tx.CreateBucketIfNotExists("new").Put("k", "v");
    });
  });
  survives([&] {
    db.View([](Tx& tx) {
      if (auto a = tx.Bucket("a")) walk(*a, 0);
    });
  });
}

class DamageTest : public EngineTest {
 protected:
  void SetUp() override {
    Options o = testing::NoSyncOptions();
    o.page_size = kPsz;
    DB db = Open(o);
    db.Update([](Tx& tx) {
      Bucket a = tx.CreateBucket("a");  // several levels of pages
      for (int i = 0; i < 150; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "key%03d", i);
        a.Put(key, std::string(40, static_cast<char>('a' + i % 26)));
      }
      a.Put("overflow", std::string(3000, 'o'));
      Bucket b = tx.CreateBucket("b");
      b.CreateBucket("inline").Put("x", "1");
      Bucket nested = b.CreateBucket("nested");
      for (int i = 0; i < 40; ++i) nested.Put("n" + std::to_string(i), std::string(30, 'n'));
    });
    // A few more commits leave free pages behind.
    db.Update([](Tx& tx) { tx.Bucket("a")->Delete("key100"); });
    db.Update([](Tx& tx) { tx.Bucket("b")->Put("plain", "p"); });
    db.Close();
    original_ = ReadFileBytes(path());
  }

  // The current meta of a file image and its slot's offset.
  static std::size_t currentMetaOffset(const std::vector<std::byte>& f) {
    return DecodeMeta(f.data()).txid > DecodeMeta(f.data() + kPsz).txid ? 0 : kPsz;
  }
  static PageView page(const std::vector<std::byte>& f, PageId id) {
    const std::uint32_t overflow = LoadU32(f.data() + id * kPsz + kPageOverflowOffset);
    return PageView(f.data() + id * kPsz, (overflow + 1) * std::size_t{kPsz}, id);
  }
  // Root page of the top-level bucket called name.
  static PageId bucketRoot(const std::vector<std::byte>& f, std::string_view name) {
    const Meta m = DecodeMeta(f.data() + currentMetaOffset(f));
    const PageView root = page(f, m.root);
    for (std::size_t i = 0; i < root.count(); ++i) {
      if (root.leaf(i).key == name) {
        return LoadU64(reinterpret_cast<const std::byte*>(root.leaf(i).value.data()));
      }
    }
    return 0;
  }
  // Byte offset in the file of element i's field of page id.
  static std::size_t elementOffset(PageId id, std::size_t i, std::size_t field) {
    return id * kPsz + kPageHeaderSize + i * kLeafElementSize + field;
  }
  static void fixChecksums(std::vector<std::byte>& f) {
    for (std::size_t slot = 0; slot < 2; ++slot) {
      std::byte* m = f.data() + slot * kPsz;
      StoreU64(m + kMetaChecksumOffset, Fnv1a64(m + kMetaMagicOffset, kMetaChecksummedSize));
    }
  }
  static void setCurrentMeta(std::vector<std::byte>& f, std::size_t field, std::uint64_t v) {
    StoreU64(f.data() + currentMetaOffset(f) + field, v);
    fixChecksums(f);
  }

  std::vector<std::byte> original_;
};

TEST_F(DamageTest, FixtureIsSound) {
  ASSERT_EQ(original_.size(), 32768u);
  const PageId a = bucketRoot(original_, "a");
  EXPECT_TRUE(page(original_, a).is_branch());
  DB db = Open();
  db.View([](Tx& tx) { tx.Check(); });
}

TEST_F(DamageTest, TruncatedAtEveryLength) {
  auto store = std::make_shared<testing::MemStore>(std::size_t{4} << 20);
  for (std::size_t len = original_.size(); len-- > 0;) {
    SCOPED_TRACE(len);
    // Read-only opens see the file exactly as cut; writable ones extend it.
    store->Assign(original_);
    store->size = len;
    exercise(store, false);
    store->Assign(original_);
    store->size = len;
    exercise(store, true);
  }
}

TEST_F(DamageTest, RandomByteFlips) {
  auto store = std::make_shared<testing::MemStore>(std::size_t{4} << 20);
  std::mt19937 rng(12345);
  const std::size_t used =
      DecodeMeta(original_.data() + currentMetaOffset(original_)).high_water * kPsz;
  for (int round = 0; round < 5000; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::byte> f = original_;
    const int flips = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < flips; ++i) {
      // Half of the flips hit page headers and element arrays, where the
      // structure is.
      std::size_t at = rng() % used;
      if (rng() % 2 == 0) at = (at / kPsz) * kPsz + rng() % 96;
      f[at] ^= static_cast<std::byte>(1u << (rng() % 8));
    }
    // Often make damaged metas pass their checksum, so the damage is believed.
    if (rng() % 2 == 0) fixChecksums(f);
    store->Assign(f);
    exercise(store, rng() % 4 != 0);
  }
}

// Hand-made damage with the error each must give.
TEST_F(DamageTest, StructuralFaults) {
  const std::vector<std::byte>& f0 = original_;
  const Meta meta = DecodeMeta(f0.data() + currentMetaOffset(f0));
  const PageId a_root = bucketRoot(f0, "a");
  const PageId a_child = page(f0, a_root).branch(0).child;
  const PageId a_child2 = page(f0, a_root).branch(1).child;
  const PageId b_root = bucketRoot(f0, "b");
  ASSERT_TRUE(page(f0, b_root).is_leaf());

  struct Case {
    std::string name;
    std::function<void(std::vector<std::byte>&)> damage;
    std::string want;  // the error of the first operation that meets the damage
  };
  const std::vector<Case> cases = {
      {"branch names itself",
       [&](auto& f) { StoreU64(f.data() + elementOffset(a_root, 0, kBranchChildOffset), a_root); },
       "bucket tree deeper than 64 levels"},
      {"two leaves in a loop",
       [&](auto& f) {
         // Child 1 becomes a branch whose only element points back at the root.
         std::byte* p = f.data() + a_child2 * kPsz;
         StoreU16(p + kPageFlagsOffset, kBranchPage);
         StoreU16(p + kPageCountOffset, 1);
         StoreU64(p + kPageHeaderSize + kBranchChildOffset, a_root);
       },
       "bucket tree deeper than 64 levels"},
      {"child past the high-water mark",
       [&](auto& f) {
         StoreU64(f.data() + elementOffset(a_root, 0, kBranchChildOffset), meta.high_water + 3);
       },
       fmt::format("page {} out of range (high-water mark {})", meta.high_water + 3,
                   meta.high_water)},
      {"header names another page",
       [&](auto& f) { StoreU64(f.data() + a_child * kPsz, a_child + 1); },
       fmt::format("page {} is malformed: header names another page", a_child)},
      {"child is a meta page",
       [&](auto& f) { StoreU64(f.data() + elementOffset(a_root, 0, kBranchChildOffset), 0); },
       "invalid page type: 0: 4"},
      {"child is the freelist",
       [&](auto& f) {
         StoreU64(f.data() + elementOffset(a_root, 0, kBranchChildOffset), meta.freelist);
       },
       fmt::format("invalid page type: {}: 10", meta.freelist)},
      {"count beyond the page",
       [&](auto& f) { StoreU16(f.data() + a_child * kPsz + kPageCountOffset, 60000); },
       fmt::format("page {} is malformed: element count exceeds the page", a_child)},
      {"key outside the page",
       [&](auto& f) { StoreU32(f.data() + elementOffset(a_child, 1, kLeafPosOffset), 0x7FFFFFF0); },
       fmt::format("page {} is malformed: leaf key outside the page", a_child)},
      {"overflow past the end",
       [&](auto& f) { StoreU32(f.data() + a_child * kPsz + kPageOverflowOffset, 0xFFFFFFF0); },
       fmt::format("page {} out of range (high-water mark {})", a_child + 0xFFFFFFF0ull,
                   meta.high_water)},
      {"nested bucket value too short",
       [&](auto& f) {
         // "inline" is the first element of b's root leaf.
         StoreU32(f.data() + elementOffset(b_root, 0, kLeafValueSizeOffset), 5);
       },
       "bucket \"inline\" has a malformed header"},
      {"nested bucket rooted at its parent",
       [&](auto& f) {
         const PageView b = page(f, b_root);
         for (std::size_t i = 0; i < b.count(); ++i) {
           if (b.leaf(i).key == "nested") {
             const auto* v = reinterpret_cast<const std::byte*>(b.leaf(i).value.data());
             StoreU64(f.data() + (v - f.data()), b_root);
           }
         }
       },
       fmt::format("page {} is reachable more than once", b_root)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::byte> f = original_;
    c.damage(f);
    WriteFileBytes(path(), f);
    DB db = Open();
    std::string got;
    try {
      db.View([](Tx& tx) {
        for (const char* name : {"a", "b"}) walk(tx.Bucket(name).value(), 0);
      });
    } catch (const Error& e) {
      got = e.what();
      EXPECT_TRUE(IsCode(e, Code::kCorrupt));
    }
    EXPECT_EQ(got, c.want);
    // The consistency check reports it too, and a writer fails cleanly.
    EXPECT_THROW(db.View([](Tx& tx) { tx.Check(); }), Error);
    db.Close();
    auto store = std::make_shared<testing::MemStore>(std::size_t{4} << 20);
    store->Assign(f);
    exercise(store, true);
  }
}

// Keys out of order don't stop readers (they see the keys as stored) but a
// writer refuses to edit such a page: its binary searches could place a key
// and then fail to find it again (a bucket created there had no handle).
TEST_F(DamageTest, WriterRefusesPagesWithKeysOutOfOrder) {
  const PageId a_root = bucketRoot(original_, "a");
  const PageId a_child = page(original_, a_root).branch(0).child;
  const auto keyAt = [](std::vector<std::byte>& f, PageId id, std::size_t i, bool leaf) {
    const std::size_t elem = id * kPsz + kPageHeaderSize + i * kLeafElementSize;
    return f.data() + elem + LoadU32(f.data() + elem + (leaf ? kLeafPosOffset : kBranchPosOffset));
  };
  struct Case {
    const char* name;
    std::function<void(std::vector<std::byte>&)> damage;
    PageId bad;
  };
  const Case cases[] = {
      // "key001" becomes "key999", between "key000" and "key002".
      {"leaf", [&](auto& f) { std::memcpy(keyAt(f, a_child, 1, true), "key999", 6); }, a_child},
      // The second child's first key sorts before the first child's.
      {"branch", [&](auto& f) { std::memcpy(keyAt(f, a_root, 1, false), "a", 1); }, a_root},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::byte> f = original_;
    c.damage(f);
    WriteFileBytes(path(), f);
    DB db = Open();
    const auto before = testing::Dump(db);
    const std::string want = fmt::format("page {} has keys out of order", c.bad);
    EXPECT_ERROR(db.Update([](Tx& tx) { tx.Bucket("a")->CreateBucketIfNotExists("key0005"); }),
                 want);
    EXPECT_ERROR(db.Update([](Tx& tx) { tx.Bucket("a")->Put("key0005", "v"); }), want);
    EXPECT_EQ(testing::Dump(db), before);
  }
}

// A branch element's key is a bound: every key below element i lies from its
// key up to element i+1's (up to the bound from above, for the last child).
// A damaged key that cuts into a child's range hides keys from searches
// (they go to a sibling) while cursors still list them; the consistency walk
// names the page holding them. A writer that rewrites a child across such a
// key would write a branch with keys out of order: the commit is refused and
// the file stays as it was.
TEST_F(DamageTest, BranchKeysBoundTheirChildren) {
  // Three levels: a root branch over branches over leaves, in a file of its own.
  std::filesystem::remove(path());
  {
    Options o = testing::NoSyncOptions();
    o.page_size = kPsz;
    DB db = Open(o);
    db.Update([](Tx& tx) {
      Bucket a = tx.CreateBucket("a");
      for (int i = 0; i < 1500; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "key%05d", i);
        a.Put(key, std::string(40, 'v'));
      }
    });
  }
  const std::vector<std::byte> tree = ReadFileBytes(path());
  const PageId root = bucketRoot(tree, "a");
  ASSERT_TRUE(page(tree, root).is_branch());
  const PageView lower = page(tree, page(tree, root).branch(0).child);
  ASSERT_TRUE(lower.is_branch());
  ASSERT_GE(lower.count(), 4u);
  ASSERT_TRUE(page(tree, lower.branch(1).child).is_leaf());
  const auto leafKey = [&](PageId id, std::size_t i) {
    return std::string(page(tree, id).leaf_key(i));
  };
  // Gives element i of branch id another key of the same length.
  const auto setKey = [](std::vector<std::byte>& f, PageId id, std::size_t i,
                         const std::string& key) {
    std::byte* e = f.data() + elementOffset(id, i, 0);
    ASSERT_EQ(LoadU32(e + kBranchKeySizeOffset), key.size());
    std::memcpy(e + LoadU32(e + kBranchPosOffset), key.data(), key.size());
  };
  const PageId leaf1 = lower.branch(1).child;
  const PageId leaf2 = lower.branch(2).child;
  const PageId last = lower.branch(lower.count() - 1).child;

  struct Case {
    std::string name;
    PageId branch;
    std::size_t element;
    std::string key;
    PageId named;        // the page the walk names
    std::string hidden;  // a key that searches no longer find
  };
  const std::vector<Case> cases = {
      {"leaf reaches past the next element's key", lower.where(), 2, leafKey(leaf1, 1), leaf1,
       leafKey(leaf1, 2)},
      {"leaf starts below its element's key", lower.where(), 2, leafKey(leaf2, 1), leaf2,
       leafKey(leaf2, 0)},
      // Only the root's next key bounds the lower branch's last leaf.
      {"last leaf reaches past the next subtree's key", root, 1, leafKey(last, 1), last,
       leafKey(last, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::byte> f = tree;
    setKey(f, c.branch, c.element, c.key);
    WriteFileBytes(path(), f);
    DB db = Open();
    db.View([&](Tx& tx) {
      Bucket a = *tx.Bucket("a");
      EXPECT_EQ(a.Get(c.hidden), std::nullopt);
      bool listed = false;
      a.ForEach([&](const Entry& e) { listed = listed || e.key == c.hidden; });
      EXPECT_TRUE(listed);
    });
    EXPECT_ERROR(db.View([](Tx& tx) { tx.Check(); }),
                 fmt::format("page {} has keys out of order", c.named));
  }

  // Deleting the first key of a leaf that reaches past the next element's
  // key makes the damaged key that leaf's first: the rewritten lower branch
  // would hold it twice.
  std::vector<std::byte> f = tree;
  setKey(f, lower.where(), 2, leafKey(leaf1, 1));
  WriteFileBytes(path(), f);
  DB db = Open();
  const auto before = testing::Dump(db);
  EXPECT_ERROR(db.Update([&](Tx& tx) { tx.Bucket("a")->Delete(leafKey(leaf1, 0)); }),
               fmt::format("page {} has keys out of order", lower.where()));
  EXPECT_EQ(testing::Dump(db), before);
  db.Close();
  EXPECT_EQ(ReadFileBytes(path()), f);
}

TEST_F(DamageTest, DamagedMetaFieldsAndFreelists) {
  const Meta meta = DecodeMeta(original_.data() + currentMetaOffset(original_));
  struct Case {
    std::string name;
    std::function<void(std::vector<std::byte>&)> damage;
    std::string want;  // error of a writable open; empty: the open succeeds
  };
  const std::vector<Case> cases = {
      {"freelist page is a leaf",
       [&](auto& f) { setCurrentMeta(f, kMetaFreelistOffset, meta.root); },
       fmt::format("invalid freelist page: {}, page type is leaf", meta.root)},
      {"free id count beyond the page",
       [&](auto& f) {
         std::byte* p = f.data() + meta.freelist * kPsz;
         StoreU16(p + kPageCountOffset, 0xFFFF);
         StoreU64(p + kFreelistIdsOffset, std::uint64_t{1} << 60);
       },
       fmt::format("page {} is malformed: free id count exceeds the page", meta.freelist)},
      {"free id past the high-water mark",
       [&](auto& f) {
         std::byte* p = f.data() + meta.freelist * kPsz;
         ASSERT_GT(LoadU16(p + kPageCountOffset), 0);
         StoreU64(p + kFreelistIdsOffset, meta.high_water);
       },
       fmt::format("page {} is malformed: free page id out of range", meta.freelist)},
      // A current meta whose checksum holds but that doesn't fit its file is
      // damage, not a torn write: the older meta would hide it, so the open
      // refuses.
      {"root at a meta page", [&](auto& f) { setCurrentMeta(f, kMetaRootOffset, 1); },
       "database file is damaged: its current meta names page 1 as its root page, which is a "
       "meta page; nothing was written"},
      {"freelist at the high-water mark",
       [&](auto& f) { setCurrentMeta(f, kMetaFreelistOffset, meta.high_water); },
       fmt::format("database file is damaged: its current meta names page {0} as its freelist "
                   "page, which lies at or above its high-water mark {0}; nothing was written",
                   meta.high_water)},
      {"high-water mark past the file",
       [&](auto& f) { setCurrentMeta(f, kMetaHighWaterOffset, 1000); },
       "database file is damaged: it is 32768 bytes long, but its last commit uses 1000 pages of "
       "1024 bytes; nothing was written"},
      {"both metas past the file",
       [&](auto& f) {
         for (std::size_t slot = 0; slot < 2; ++slot) {
           StoreU64(f.data() + slot * kPsz + kMetaHighWaterOffset, 1000);
         }
         fixChecksums(f);
       },
       "database file is damaged: it is 32768 bytes long, but its last commit uses 1000 pages of "
       "1024 bytes; nothing was written"},
      {"page size not a power of two",
       [&](auto& f) {
         for (std::size_t slot = 0; slot < 2; ++slot) {
           StoreU32(f.data() + slot * kPsz + kMetaPageSizeOffset, 1000);
         }
         fixChecksums(f);
       },
       "invalid database"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::byte> f = original_;
    c.damage(f);
    WriteFileBytes(path(), f);
    if (c.want.empty()) {
      DB db = Open();
      db.View([](Tx& tx) { tx.Check(); });
    } else {
      EXPECT_ERROR(Open(), c.want);
    }
  }
  // A file whose meta names no freelist gets one rebuilt from the tree.
  std::vector<std::byte> f = original_;
  setCurrentMeta(f, kMetaFreelistOffset, kNoFreelist);
  WriteFileBytes(path(), f);
  DB db = Open();
  db.View([](Tx& tx) { tx.Check(); });
  const Meta after =
      DecodeMeta(ReadFileBytes(path()).data() + currentMetaOffset(ReadFileBytes(path())));
  EXPECT_NE(after.freelist, kNoFreelist);
  EXPECT_EQ(after.txid, meta.txid + 1);
}

// CheckWritable finds, before anything is written, the damage a write would
// meet, with the text a reader of the damaged part gets. An inline bucket has
// no page of its own, so its damage names the bucket, not "page 0".
TEST_F(DamageTest, CheckWritableFindsWhatAWriteWouldMeet) {
  const Meta meta = DecodeMeta(original_.data() + currentMetaOffset(original_));
  const PageId a_root = bucketRoot(original_, "a");
  const PageId b_root = bucketRoot(original_, "b");
  // Byte offset of the inline bucket "inline"'s value inside b's root leaf.
  std::size_t inline_value = 0;
  {
    const PageView b = page(original_, b_root);
    for (std::size_t i = 0; i < b.count(); ++i) {
      if (b.leaf(i).key == "inline") {
        inline_value = static_cast<std::size_t>(
            reinterpret_cast<const std::byte*>(b.leaf(i).value.data()) - original_.data());
      }
    }
  }
  ASSERT_NE(inline_value, 0u);
  struct Case {
    std::string name;
    std::function<void(std::vector<std::byte>&)> damage;
    std::string want;               // empty: writable
    std::function<void(Tx&)> read;  // a read that meets the same damage
  };
  const std::vector<Case> cases = {
      {"undamaged", [](auto&) {}, "", nullptr},
      {"inline bucket counts more entries than it holds",
       [&](auto& f) {
         StoreU16(f.data() + inline_value + kBucketHeaderSize + kPageCountOffset, 50);
       },
       R"(bucket "inline" is malformed: it counts more elements than it holds)",
       [](Tx& tx) { (void)tx.Bucket("b")->Child("inline"); }},
      {"inline bucket whose entry lies outside it",
       [&](auto& f) {
         StoreU32(
             f.data() + inline_value + kBucketHeaderSize + kPageHeaderSize + kLeafValueSizeOffset,
             5000);
       },
       R"(bucket "inline" is malformed: its entry 1 lies outside it)",
       [](Tx& tx) { (void)tx.Bucket("b")->Child("inline"); }},
      {"inline bucket that is not a leaf",
       [&](auto& f) {
         StoreU16(f.data() + inline_value + kBucketHeaderSize + kPageFlagsOffset, kBranchPage);
       },
       R"(bucket "inline" is malformed: its page is a branch page, not a leaf)",
       [](Tx& tx) { (void)tx.Bucket("b")->Child("inline"); }},
      {"free list names a live page",
       [&](auto& f) { StoreU64(f.data() + meta.freelist * kPsz + kFreelistIdsOffset, a_root); },
       fmt::format("database file is damaged: its list of free pages includes page {}, which is "
                   "still in use; nothing was written",
                   a_root),
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::byte> f = original_;
    c.damage(f);
    WriteFileBytes(path(), f);
    DB db = Open();
    if (c.want.empty()) {
      db.CheckWritable();
      continue;
    }
    EXPECT_ERROR(db.CheckWritable(), c.want);
    if (c.read) EXPECT_ERROR(db.View(c.read), c.want);
    db.Close();
    EXPECT_EQ(ReadFileBytes(path()), f);
  }
}

// A free list that names a page the tree still reaches reads fine, but a
// writer that took that page would overwrite live data. The first write of a
// handle checks the free ids against the tree and refuses, leaving the file
// exactly as it was.
TEST_F(DamageTest, WriterRefusesAFreeListThatNamesLivePages) {
  const Meta meta = DecodeMeta(original_.data() + currentMetaOffset(original_));
  const PageId a_root = bucketRoot(original_, "a");
  const PageId a_child = page(original_, a_root).branch(0).child;
  const PageId b_root = bucketRoot(original_, "b");
  ASSERT_GT(page(original_, meta.freelist).count(), 0);
  const struct {
    const char* name;
    PageId live;
  } cases[] = {
      {"root of a bucket", a_root},
      {"leaf of a bucket", a_child},
      {"root holding nested buckets", b_root},
      {"the freelist page itself", meta.freelist},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One 8-byte change: the first free id becomes the live page.
    std::vector<std::byte> f = original_;
    StoreU64(f.data() + meta.freelist * kPsz + kFreelistIdsOffset, c.live);
    WriteFileBytes(path(), f);
    DB db = Open();
    const auto before = testing::Dump(db);
    const std::string want = fmt::format(
        "database file is damaged: its list of free pages includes page {}, which is still in "
        "use; nothing was written",
        c.live);
    EXPECT_ERROR(db.Update([](Tx& tx) { tx.Bucket("a")->Put("key0005", "v"); }), want);
    // Every later write of the handle refuses too; reads go on.
    EXPECT_ERROR(db.Update([](Tx& tx) { tx.CreateBucket("c"); }), want);
    EXPECT_EQ(testing::Dump(db), before);
    db.Close();
    EXPECT_EQ(ReadFileBytes(path()), f);
  }
  // An undamaged file writes as before, and so does one whose free list lost
  // an id (the page leaks, nothing is overwritten).
  for (const bool leak : {false, true}) {
    SCOPED_TRACE(leak);
    std::vector<std::byte> f = original_;
    if (leak) {
      std::byte* p = f.data() + meta.freelist * kPsz;
      StoreU16(p + kPageCountOffset, static_cast<std::uint16_t>(LoadU16(p + kPageCountOffset) - 1));
    }
    WriteFileBytes(path(), f);
    DB db = Open();
    db.Update([](Tx& tx) { tx.Bucket("a")->Put("key0005", "v"); });
    db.Update([](Tx& tx) { tx.Bucket("a")->Put("key0006", "v"); });
    db.View([](Tx& tx) {
      EXPECT_EQ(tx.Bucket("a")->Get("key0005"), "v");
      EXPECT_EQ(tx.Bucket("a")->Get("key0006"), "v");
    });
    if (!leak) ExpectConsistent(db);
  }
}

}  // namespace
}  // namespace pomly::engine
