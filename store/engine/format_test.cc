// The bytes the engine puts in a file: the new-file layout, meta choice,
// freelist forms, overflow pages, inline buckets and page-size discovery.
#include "store/engine/format.h"

#include <cstring>
#include <initializer_list>

#include "store/engine/freelist.h"
#include "store/engine/meta.h"
#include "store/engine/page.h"
#include "store/engine/test_util.h"

namespace pomly::engine {
namespace {

using testing::EngineTest;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

void put(std::vector<std::byte>& buf, std::size_t offset, std::initializer_list<int> bytes) {
  for (int b : bytes) buf[offset++] = static_cast<std::byte>(b);
}

class FormatTest : public EngineTest {
 protected:
  std::vector<std::byte> bytes() { return ReadFileBytes(path()); }
  // Page id and meta of the meta page in slot i of the file.
  Meta metaAt(const std::vector<std::byte>& file, std::size_t slot, std::size_t psz = 4096) {
    return DecodeMeta(file.data() + slot * psz);
  }
  // A page of the file, checked only for its size.
  PageView pageAt(const std::vector<std::byte>& file, PageId id, std::size_t psz = 4096) {
    const std::uint32_t overflow = LoadU32(file.data() + id * psz + kPageOverflowOffset);
    return PageView(file.data() + id * psz, (overflow + 1) * psz, id);
  }
};

TEST_F(FormatTest, NewFileHasTheExactLayout) {
  { DB db = Open(); }
  std::vector<std::byte> want(32768);
  // Meta pages: id, flags 0x04, magic ED0CDAED, version 2, page size 4096,
  // root 3, freelist 2, high-water mark 4, txid 0 / 1, checksum.
  for (int slot = 0; slot < 2; ++slot) {
    const std::size_t p = slot * 4096;
    put(want, p + 0, {slot});
    put(want, p + 8, {0x04});
    put(want, p + 16, {0xed, 0xda, 0x0c, 0xed, 0x02, 0, 0, 0, 0x00, 0x10});
    put(want, p + 32, {0x03});
    put(want, p + 48, {0x02});
    put(want, p + 56, {0x04});
    put(want, p + 64, {slot});
  }
  put(want, 72, {0xee, 0xfd, 0x89, 0x46, 0x11, 0x6e, 0x51, 0x07});
  put(want, 4096 + 72, {0x0f, 0x48, 0x79, 0x51, 0x1a, 0x35, 0x4c, 0x26});
  put(want, 2 * 4096, {0x02, 0, 0, 0, 0, 0, 0, 0, 0x10});  // freelist, count 0
  put(want, 3 * 4096, {0x03, 0, 0, 0, 0, 0, 0, 0, 0x02});  // empty leaf
  EXPECT_EQ(bytes(), want);
}

TEST_F(FormatTest, FirstCommitWritesPageZeroWithTxidTwo) {
  const std::vector<std::byte> before = [&] {
    DB db = Open();
    return bytes();
  }();
  {
    DB db = Open();
    db.Update([](Tx& tx) { tx.CreateBucket("b"); });
  }
  const std::vector<std::byte> after = bytes();
  EXPECT_EQ(metaAt(after, 0).txid, 2u);
  EXPECT_EQ(LoadU64(after.data()), 0u);  // page id of slot 0
  EXPECT_FALSE(ValidateMeta(after.data()));
  // Slot 1 still holds the meta of transaction 1, byte for byte.
  EXPECT_TRUE(std::equal(before.begin() + 4096, before.begin() + 8192, after.begin() + 4096));
  // The second commit alternates to slot 1.
  {
    DB db = Open();
    db.Update([](Tx& tx) { tx.CreateBucket("c"); });
  }
  EXPECT_EQ(metaAt(bytes(), 1).txid, 3u);
}

// Commits A (txid 2, slot 0) then B (txid 3, slot 1), damages the metas and
// opens again: which commit the file shows, or which error it gives.
TEST_F(FormatTest, DamagedMetasFallBackOrFail) {
  struct Case {
    const char* name;
    std::size_t slot0_offset;  // byte to change in slot 0 (0: leave it)
    std::size_t slot1_offset;
    const char* want_error;  // nullptr: opens
    bool want_b;             // with B's bucket
  };
  const Case cases[] = {
      {"intact", 0, 0, nullptr, true},
      {"current slot checksum", 0, 72, nullptr, false},
      {"older slot checksum", 72, 0, nullptr, true},
      {"older slot body", 40, 0, nullptr, true},
      {"both checksums", 72, 72, "checksum error", false},
      {"magic first", 16, 72, "invalid database", false},
      {"version first", 20, 16, "version mismatch", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path());
    {
      DB db = Open();
      db.Update([](Tx& tx) { tx.CreateBucket("a"); });
      db.Update([](Tx& tx) { tx.CreateBucket("b"); });
    }
    std::vector<std::byte> file = bytes();
    if (c.slot0_offset) file[c.slot0_offset] ^= std::byte{0x40};
    if (c.slot1_offset) file[4096 + c.slot1_offset] ^= std::byte{0x40};
    WriteFileBytes(path(), file);
    if (c.want_error) {
      EXPECT_ERROR(Open(), c.want_error);
      continue;
    }
    DB db = Open();
    db.View([&](Tx& tx) {
      EXPECT_TRUE(tx.Bucket("a"));
      EXPECT_EQ(tx.Bucket("b").has_value(), c.want_b);
      tx.Check();
    });
    // The next commit works and overwrites the damaged slot.
    db.Update([](Tx& tx) { tx.CreateBucketIfNotExists("c"); });
    ExpectConsistent(db);
  }
}

TEST(FreelistPageTest, CountOverflowFormStartsAtExactly0xFFFF) {
  for (const std::size_t n :
       {std::size_t{0}, std::size_t{0xFFFE}, std::size_t{0xFFFF}, std::size_t{70000}}) {
    SCOPED_TRACE(n);
    std::vector<PageId> ids(n);
    for (std::size_t i = 0; i < n; ++i) ids[i] = 10 + 2 * i;
    const std::size_t pages = FreelistPages(n, 4096);
    EXPECT_EQ(pages, FreelistBytes(n) / 4096 + 1);
    std::vector<std::byte> buf(pages * 4096);
    EncodeFreelistPage(buf.data(), 7, pages, ids);
    EXPECT_EQ(LoadU64(buf.data()), 7u);
    EXPECT_EQ(LoadU16(buf.data() + kPageFlagsOffset), kFreelistPage);
    EXPECT_EQ(LoadU32(buf.data() + kPageOverflowOffset), pages - 1);
    if (n < 0xFFFF) {
      EXPECT_EQ(LoadU16(buf.data() + kPageCountOffset), n);
      if (n > 0) {
        EXPECT_EQ(LoadU64(buf.data() + 16), 10u);
      }
    } else {
      EXPECT_EQ(LoadU16(buf.data() + kPageCountOffset), 0xFFFF);
      EXPECT_EQ(LoadU64(buf.data() + 16), n);
      EXPECT_EQ(LoadU64(buf.data() + 24), 10u);
      EXPECT_EQ(LoadU64(buf.data() + 24 + 8 * (n - 1)), 10 + 2 * (n - 1));
    }
    EXPECT_EQ(DecodeFreelistPage(PageView(buf.data(), buf.size(), 7)), ids);
  }
}

// A value spanning more than 0xFFFF pages, once deleted, leaves a freelist
// in the count-overflow form that a reopen loads back.
TEST_F(FormatTest, LargeFreelistRoundTrips) {
  Options o;
  o.page_size = 512;
  const std::string big(std::size_t{66000} * 512, 'x');
  {
    DB db = Open(o);
    db.Update([&](Tx& tx) { tx.CreateBucket("b").Put("big", big); });
    db.Update([](Tx& tx) { tx.Bucket("b")->Delete("big"); });
  }
  const std::vector<std::byte> file = bytes();
  const Meta m = DecodeMeta(file.data() + 512);  // txid 3: slot 1
  ASSERT_EQ(m.txid, 3u);
  const PageView fl = pageAt(file, m.freelist, 512);
  EXPECT_EQ(fl.count(), 0xFFFF);
  const std::vector<PageId> ids = DecodeFreelistPage(fl);
  EXPECT_GT(ids.size(), 66000u);
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  DB db = Open();
  EXPECT_EQ(db.page_size(), 512u);
  EXPECT_EQ(db.Stats().free_pages, ids.size());
  ExpectConsistent(db);
  // The free run is reused: the file doesn't grow for a smaller value.
  const std::uint64_t hwm = db.Stats().high_water;
  db.Update([&](Tx& tx) { tx.Bucket("b")->Put("again", std::string(1000 * 512, 'y')); });
  EXPECT_EQ(db.Stats().high_water, hwm);
  ExpectConsistent(db);
}

TEST_F(FormatTest, ValueLargerThanAPageUsesOverflowPages) {
  std::string value(10000, '\0');
  for (std::size_t i = 0; i < value.size(); ++i) value[i] = static_cast<char>(i * 7);
  {
    DB db = Open();
    db.Update([&](Tx& tx) { tx.CreateBucket("b").Put("k", value); });
  }
  const std::vector<std::byte> file = bytes();
  // Find the leaf holding "k": 16 + 16 + 1 + 10000 bytes need three pages.
  bool found = false;
  for (PageId id = 2; id < DecodeMeta(file.data()).high_water; ++id) {
    const PageView p = pageAt(file, id);
    if (p.is_leaf() && p.count() == 1 && p.leaf(0).key == "k") {
      EXPECT_EQ(p.overflow(), 2u);
      EXPECT_EQ(p.leaf(0).value, value);
      found = true;
    }
  }
  EXPECT_TRUE(found);
  DB db = Open();
  db.View([&](Tx& tx) { EXPECT_EQ(tx.Bucket("b")->Get("k"), value); });
}

// The value stored for a nested bucket in its parent's leaf.
std::string_view bucketValue(const std::vector<std::byte>& file, std::string_view name) {
  const Meta m =
      DecodeMeta(file.data() +
                 (DecodeMeta(file.data()).txid > DecodeMeta(file.data() + 4096).txid ? 0 : 4096));
  const std::uint32_t overflow = LoadU32(file.data() + m.root * 4096 + kPageOverflowOffset);
  const PageView root(file.data() + m.root * 4096, (overflow + 1) * 4096, m.root);
  for (std::size_t i = 0; i < root.count(); ++i) {
    if (root.leaf(i).key == name) return root.leaf(i).value;
  }
  return {};
}

TEST_F(FormatTest, BucketMovesOutOfLineOncePastAQuarterPage) {
  // Each entry takes 16 + 3 + 40 = 59 bytes: 17 of them plus the 16-byte
  // header is 1019, within a quarter of 4096; 18 are not.
  DB db = Open();
  db.Update([](Tx& tx) { tx.CreateBucket("b"); });
  db.Close();
  std::vector<std::byte> file = bytes();
  EXPECT_EQ(bucketValue(file, "b").size(), 32u);  // empty inline bucket
  for (int i = 0; i < 18; ++i) {
    db = Open();
    db.Update([&](Tx& tx) {
      char key[4];
      std::snprintf(key, sizeof key, "k%02d", i);
      tx.Bucket("b")->Put(key, std::string(40, 'v'));
    });
    db.Close();
    file = bytes();
    const std::string_view v = bucketValue(file, "b");
    const auto* raw = reinterpret_cast<const std::byte*>(v.data());
    if (i < 17) {
      EXPECT_EQ(v.size(), 32u + 59u * (i + 1));
      EXPECT_EQ(LoadU64(raw), 0u);  // inline: root 0
      EXPECT_EQ(LoadU16(raw + 16 + kPageFlagsOffset), kLeafPage);
      EXPECT_EQ(LoadU16(raw + 16 + kPageCountOffset), i + 1);
    } else {
      EXPECT_EQ(v.size(), 16u);
      EXPECT_GE(LoadU64(raw), 2u);  // a root page of its own
    }
  }
  db = Open();
  db.View([](Tx& tx) {
    int n = 0;
    tx.Bucket("b")->ForEach([&](const Entry&) { ++n; });
    EXPECT_EQ(n, 18);
  });
  // Shrinking it again brings it back inline at the next change.
  db.Update([](Tx& tx) {
    for (int i = 0; i < 10; ++i) {
      char key[4];
      std::snprintf(key, sizeof key, "k%02d", i);
      tx.Bucket("b")->Delete(key);
    }
  });
  db.Close();
  file = bytes();
  EXPECT_EQ(bucketValue(file, "b").size(), 32u + 59u * 8);
}

// A file keeps the page size it was made with, found from the first meta or,
// when that is damaged, by probing for the second.
TEST_F(FormatTest, PageSizeIsFoundFromEitherMeta) {
  for (const std::uint32_t psz : {1024u, 4096u, 16384u}) {
    for (const bool damage_first : {false, true}) {
      SCOPED_TRACE(psz);
      SCOPED_TRACE(damage_first);
      std::filesystem::remove(path());
      {
        Options o;
        o.page_size = psz;
        DB db = Open(o);
        db.Update([](Tx& tx) { tx.CreateBucket("b").Put("k", "v"); });
      }
      if (damage_first) {
        std::vector<std::byte> file = bytes();
        file[72] ^= std::byte{1};
        WriteFileBytes(path(), file);
      }
      DB db = Open();  // no page size given: the file's own is used
      EXPECT_EQ(db.page_size(), psz);
      db.View([&](Tx& tx) {
        // With the first meta damaged the file shows transaction 1: no bucket.
        EXPECT_EQ(tx.Bucket("b").has_value(), !damage_first);
      });
    }
  }
}

TEST_F(FormatTest, FilesThatCannotBeDatabases) {
  struct Case {
    const char* name;
    std::vector<std::byte> content;
    const char* want;
  };
  std::vector<std::byte> zeros(16384);
  std::vector<std::byte> small(100, std::byte{0x41});
  std::vector<std::byte> text(8192, std::byte{'a'});
  const Case cases[] = {
      {"zeros", zeros, "invalid database"},
      {"tiny", small, "invalid database"},
      {"text", text, "invalid database"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(path(), c.content);
    EXPECT_ERROR(Open(), c.want);
    // A failed open leaves the file as it was.
    EXPECT_EQ(bytes(), c.content);
  }
  // A valid first page but nothing after it.
  std::filesystem::remove(path());
  { DB db = Open(); }
  std::vector<std::byte> file = bytes();
  file.resize(5000);
  WriteFileBytes(path(), file);
  EXPECT_ERROR(Open(), "file size too small");
}

}  // namespace
}  // namespace pomly::engine
