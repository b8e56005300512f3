// A database file cut short: by another program while a handle has it open,
// or before an open. Reads and writes then fail with a damage error that says
// so: none kills the process with a signal, believes the older meta of a file
// whose newer one lost its pages, or writes anything.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "store/engine/format.h"
#include "store/engine/meta.h"
#include "store/engine/test_util.h"

namespace pomly::engine {
namespace {

using testing::EngineTest;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

constexpr std::uint32_t kPsz = 4096;
constexpr int kKeys = 300;

std::string key(int i) { return fmt::format("key{:03d}", i); }

// How many keys the file shows, and whether it holds the "extra" key.
struct Shown {
  std::size_t keys = 0;
  bool extra = false;
  bool operator==(const Shown&) const = default;
};

Shown shown(DB& db) {
  Shown s;
  db.View([&](Tx& tx) {
    tx.Bucket("sessions")->ForEach([&](const Entry& e) {
      ++s.keys;
      if (e.key == "extra") s.extra = true;
    });
  });
  return s;
}

class CutShortTest : public EngineTest {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // One commit of many keys, then one that adds a value of several pages
    // at the end of the file: the older meta then shows the keys, and its
    // pages end before the newest meta's.
    Options o;
    o.page_size = kPsz;
    DB db = Open(o);
    db.Update([](Tx& tx) {
      Bucket b = tx.CreateBucket("sessions");
      for (int i = 0; i < kKeys; ++i) b.Put(key(i), std::string(200, 'v'));
    });
    db.Update([](Tx& tx) { tx.Bucket("sessions")->Put("extra", std::string(3 * kPsz, 'x')); });
    db.Close();
    original_ = ReadFileBytes(path());
    newest_slot_ =
        DecodeMeta(original_.data()).txid > DecodeMeta(original_.data() + kPsz).txid ? 0 : 1;
  }

  [[nodiscard]] Meta meta(std::size_t slot) const {
    return DecodeMeta(original_.data() + slot * kPsz);
  }
  [[nodiscard]] static std::string cutShort(std::uint64_t size, PageId high_water) {
    return fmt::format(
        "database file is damaged: it is {} bytes long, but its last commit uses {} pages of {} "
        "bytes; nothing was written",
        size, high_water, kPsz);
  }

  std::vector<std::byte> original_;
  std::size_t newest_slot_ = 0;
};

// Shortening a file another process has mapped is not possible on Windows.
#ifndef _WIN32

// Run in a child process: before the length check, the first page read past
// the file's new end killed it with SIGBUS, with no message.
TEST_F(CutShortTest, CutWhileOpenFailsEveryTransactionWithoutASignal) {
  const std::uint64_t cut = 2 * kPsz;
  const std::string want = cutShort(cut, meta(newest_slot_).high_water);
  EXPECT_EXIT(
      {
        DB db = Open();
        std::filesystem::resize_file(path(), cut);
        int bad = 0;
        const auto expect = [&](const char* what, const std::function<void()>& fn) {
          try {
            fn();
            std::fprintf(stderr, "%s: no error\n", what);
            ++bad;
          } catch (const Error& e) {
            std::fprintf(stderr, "%s: %s\n", what, e.what());
            if (e.what() != want) ++bad;
          }
        };
        expect("read", [&] { (void)shown(db); });
        expect("write", [&] { db.Update([](Tx& tx) { tx.Bucket("sessions")->Put("k", "v"); }); });
        expect("check", [&] { db.CheckWritable(); });
        // Nothing was written: the file keeps the length it was cut to.
        if (std::filesystem::file_size(path()) != cut) ++bad;
        std::fflush(stderr);
        std::_Exit(bad);
      },
      ::testing::ExitedWithCode(0), "read: database file is damaged: it is 8192 bytes long");
}

// Cut only down to the pages the current meta uses, the file still holds
// everything: reads and writes go on, and the file stays consistent.
TEST_F(CutShortTest, CutToItsLastPageWhileOpenStillWorks) {
  DB db = Open();
  std::filesystem::resize_file(path(), meta(newest_slot_).high_water * kPsz);
  EXPECT_EQ(shown(db), (Shown{kKeys + 1, true}));
  db.Update([](Tx& tx) {
    Bucket b = *tx.Bucket("sessions");
    for (int i = 0; i < 50; ++i) b.Put("more" + std::to_string(i), std::string(300, 'm'));
  });
  EXPECT_EQ(shown(db), (Shown{kKeys + 51, true}));
  ExpectConsistent(db);
  db.Close();
  DB again = Open();
  EXPECT_EQ(shown(again), (Shown{kKeys + 51, true}));
  ExpectConsistent(again);
}

#endif  // _WIN32

// A file cut short before the open is refused and left byte for byte as it
// was, by writable and read-only opens alike; only a meta that fails its
// checksum, as a torn meta write leaves it, makes the open fall back to the
// older meta.
TEST_F(CutShortTest, OpenRefusesACutShortFileAndFallsBackOnlyFromATornMeta) {
  const std::size_t older_slot = 1 - newest_slot_;
  const PageId newest_hwm = meta(newest_slot_).high_water;
  const PageId older_hwm = meta(older_slot).high_water;
  ASSERT_GT(older_hwm, 4u);
  ASSERT_GT(newest_hwm, older_hwm);
  const auto tear = [&](std::vector<std::byte>& f, std::size_t slot) {
    f[slot * kPsz + kMetaChecksumOffset] ^= std::byte{0x01};
  };
  struct Case {
    std::string name;
    std::uint64_t size;  // the length the file is cut to
    std::function<void(std::vector<std::byte>&)> damage;
    std::string want;  // the open's error; empty: it opens and shows `keys`
    Shown keys;
  };
  const std::vector<Case> cases = {
      // The older meta fits such a file: it used to be read instead, as if
      // the last commit had never happened, and the next commit wrote over
      // the newest meta.
      {"cut to the older meta's pages",
       older_hwm * kPsz,
       nullptr,
       cutShort(older_hwm * kPsz, newest_hwm),
       {}},
      {"cut to four pages", 4 * kPsz, nullptr, cutShort(4 * kPsz, newest_hwm), {}},
      {"cut inside the last page",
       newest_hwm * kPsz - 1,
       nullptr,
       cutShort(newest_hwm * kPsz - 1, newest_hwm),
       {}},
      {"newest meta torn", original_.size(), [&](auto& f) { tear(f, newest_slot_); }, "",
       Shown{kKeys, false}},
      {"newest meta torn and the file cut below the older one's pages",
       (older_hwm - 1) * kPsz,
       [&](auto& f) { tear(f, newest_slot_); },
       cutShort((older_hwm - 1) * kPsz, older_hwm),
       {}},
      {"cut to the newest meta's pages", newest_hwm * kPsz, nullptr, "", Shown{kKeys + 1, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::byte> f(original_.begin(), original_.begin() + c.size);
    if (c.damage) c.damage(f);
    WriteFileBytes(path(), f);
    if (c.want.empty()) {
      DB db = Open();
      EXPECT_EQ(shown(db), c.keys);
      ExpectConsistent(db);
      continue;
    }
    for (const bool read_only : {false, true}) {
      Options o;
      o.read_only = read_only;
      EXPECT_ERROR(Open(o), c.want);
      EXPECT_TRUE(ReadFileBytes(path()) == f) << "the file changed";
    }
  }
}

}  // namespace
}  // namespace pomly::engine
