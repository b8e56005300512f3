#include "internal/log/rotating_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "internal/log/backup_name.h"
#include "internal/testing/test_util.h"

namespace pomly::log {
namespace {

namespace fs = std::filesystem;
using std::chrono::system_clock;
using namespace std::chrono_literals;

constexpr int64_t kMiB10 = 10 * 1024 * 1024;

// 2024-01-19T19:03:38.123Z: Berlin shows 20:03 then, so a name with 19
// proves the backup time is taken in UTC.
system_clock::time_point rotationTime() {
  return std::chrono::sys_days{std::chrono::year{2024} / 1 / 19} + 19h + 3min + 38s + 123ms;
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeFile(const fs::path& p, const std::string& content) {
  std::ofstream(p, std::ios::binary) << content;
}

unsigned permsOf(const fs::path& p) { return static_cast<unsigned>(fs::status(p).permissions()); }
// What a file made with the POSIX bits posix shows here (see ShownPerms).
unsigned shown(unsigned posix, bool folder = false) {
  return static_cast<unsigned>(testing::ShownPerms(static_cast<fs::perms>(posix), folder));
}

// Names of the files in dir, sorted.
std::vector<std::string> listDir(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return {names.begin(), names.end()};
}

class RotatingWriterTest : public ::testing::Test {
 protected:
  // The clock stands at rotationTime(); with advance set it moves one
  // millisecond on every reading, so that no two rotations share a name.
  RotatingWriterOptions options(int64_t max_size = kMiB10, bool advance = false) {
    RotatingWriterOptions o;
    o.path = dir_.path() / "log" / "pomly.log";
    o.max_size = max_size;
    o.now = [this, advance] {
      return rotationTime() + std::chrono::milliseconds(advance ? ticks_++ : 0);
    };
    return o;
  }
  fs::path logDir() const { return dir_.path() / "log"; }
  fs::path logPath() const { return logDir() / "pomly.log"; }

  testing::ScopedTempDir dir_;
  std::atomic<int64_t> ticks_{0};
};

TEST_F(RotatingWriterTest, FirstWriteCreatesFolderAndPrivateFile) {
  RotatingWriter w(options());
  EXPECT_FALSE(fs::exists(logDir())) << "nothing is created before the first record";
  w.Write("one\n");
  w.Write("two\n");
  EXPECT_EQ(readFile(logPath()), "one\ntwo\n");
  EXPECT_EQ(permsOf(logPath()), shown(0600));
  // The folder is made with 0755, less what the process's mask takes away.
  EXPECT_EQ(permsOf(logDir()) & ~shown(0755, /*folder=*/true), 0u);
  EXPECT_EQ(permsOf(logDir()) & 0700u, 0700u);
}

// A file left by an earlier run is rotated on the first write when the record
// would bring it to the limit or past it; during a run only a size beyond the
// limit rotates. Existing files are sparse, so nothing writes 10 MiB.
TEST_F(RotatingWriterTest, RotatesAtLimitOnFirstWriteButOnlyBeyondItLater) {
  struct Case {
    std::string name;
    int64_t existing;             // size of the file left by an earlier run
    std::vector<int64_t> writes;  // record lengths, in order
    std::vector<size_t> rotated;  // indexes of the writes that rotated first
    int64_t final_size;
  };
  const std::vector<Case> cases = {
      {"first write reaching the limit", 10'485'700, {60}, {0}, 60},
      {"first write passing the limit", 10'485'759, {60}, {0}, 60},
      {"first write staying below", 10'485'699, {60}, {}, 10'485'759},
      {"later write reaching the limit", 10'485'690, {10, 60}, {}, kMiB10},
      {"later write passing the limit", 10'485'690, {10, 60, 1}, {2}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScopedTempDir dir;
    RotatingWriterOptions o;
    o.path = dir.path() / "pomly.log";
    o.now = rotationTime;
    writeFile(o.path, "");
    fs::resize_file(o.path, static_cast<uintmax_t>(c.existing));
    RotatingWriter w(o);
    std::vector<size_t> rotated;
    for (size_t i = 0; i < c.writes.size(); ++i) {
      w.Write(std::string(static_cast<size_t>(c.writes[i]), 'x'));
      if (fs::exists(BackupPath(o.path, rotationTime())) && rotated.empty()) rotated.push_back(i);
    }
    w.WaitForCleanup();
    EXPECT_EQ(rotated, c.rotated);
    EXPECT_EQ(static_cast<int64_t>(fs::file_size(o.path)), c.final_size);
  }
}

TEST_F(RotatingWriterTest, BackupTakesUtcRotationTimeAndOldPermissionBits) {
  fs::create_directories(logDir());
  writeFile(logPath(), "old record\n");
  fs::permissions(logPath(), static_cast<fs::perms>(0644));
  RotatingWriter w(options(/*max_size=*/16));
  w.Write("new record\n");  // 11 + 11 >= 16: rotate before the first write
  w.WaitForCleanup();

  EXPECT_THAT(listDir(logDir()),
              ::testing::ElementsAre("pomly-2024-01-19T19-03-38.123.log", "pomly.log"));
  EXPECT_EQ(readFile(logDir() / "pomly-2024-01-19T19-03-38.123.log"), "old record\n");
  EXPECT_EQ(readFile(logPath()), "new record\n");
  EXPECT_EQ(permsOf(logPath()), shown(0644));
}

TEST_F(RotatingWriterTest, NewFileCopiesPermissionBitsTheMaskWouldRemove) {
  fs::create_directories(logDir());
  writeFile(logPath(), "0123456789");
  fs::permissions(logPath(), static_cast<fs::perms>(0666));
  RotatingWriter w(options(/*max_size=*/10));
  w.Write("x");
  EXPECT_EQ(permsOf(logPath()), shown(0666));
}

TEST_F(RotatingWriterTest, OversizeRecordIsRefusedAndWritesNothing) {
  RotatingWriter w(options(/*max_size=*/10));
  EXPECT_ERROR(w.Write("01234567890"), "write length 11 exceeds maximum file size 10");
  EXPECT_FALSE(fs::exists(logPath()));
  w.Write("0123456789");  // exactly the maximum fits
  EXPECT_EQ(readFile(logPath()), "0123456789");
  EXPECT_ERROR(w.Write("01234567890"), "write length 11 exceeds maximum file size 10");
  EXPECT_EQ(readFile(logPath()), "0123456789");
}

TEST_F(RotatingWriterTest, FailedOpenLosesRecordAndLaterWriteRecovers) {
  // A regular file where the log folder should be: the folder can't be made.
  writeFile(logDir(), "in the way");
  RotatingWriter w(options());
  EXPECT_THROW(w.Write("lost\n"), pomly::Error);
  fs::remove(logDir());
  w.Write("kept\n");
  EXPECT_EQ(readFile(logPath()), "kept\n");
}

TEST_F(RotatingWriterTest, ExistingFileBelowLimitIsContinued) {
  fs::create_directories(logDir());
  writeFile(logPath(), "earlier run\n");
  RotatingWriter w(options(/*max_size=*/30));
  w.Write("this run\n");  // 12 + 9 < 30
  w.Write("0123456789");  // 21 + 10 > 30: rotate
  w.WaitForCleanup();
  EXPECT_EQ(readFile(logPath()), "0123456789");
  EXPECT_EQ(readFile(logDir() / "pomly-2024-01-19T19-03-38.123.log"), "earlier run\nthis run\n");
}

// A link planted at the log's name (the data folder is the user's, but a
// link there is not the program's) is never written through: the records
// go to a file of the log's own, and the link's target stays as it was.
TEST_F(RotatingWriterTest, NeverWritesThroughALinkAtTheLogsName) {
#ifdef _WIN32
  GTEST_SKIP() << "links need privileges on Windows";
#else
  fs::create_directories(logDir());
  const fs::path target = dir_.path() / "notes.txt";
  writeFile(target, "the user's notes\n");
  fs::create_symlink(target, logPath());
  {
    RotatingWriter w(options());
    w.Write("record\n");
    w.WaitForCleanup();
  }
  EXPECT_EQ(readFile(target), "the user's notes\n");
  EXPECT_FALSE(fs::is_symlink(logPath()));
  EXPECT_EQ(readFile(logPath()), "record\n");

  // A link to nowhere: the write fails rather than create its target.
  fs::remove(logPath());
  const fs::path nowhere = dir_.path() / "created-through-a-link";
  fs::create_symlink(nowhere, logPath());
  RotatingWriter w(options());
  EXPECT_THROW(w.Write("record\n"), pomly::Error);
  EXPECT_FALSE(fs::exists(nowhere));
#endif
}

// Cleanup: lay out backups at given ages, rotate once, see what is left.
class CleanupTest : public RotatingWriterTest {
 protected:
  // A backup file named for the rotation time minus age.
  std::string backupAt(system_clock::duration age, const std::string& suffix = "") {
    std::string name = "pomly-" + FormatBackupTime(rotationTime() - age) + ".log" + suffix;
    writeFile(logDir() / name, "backup\n");
    return name;
  }
  // Rotates the current file (made full beforehand) with one write and waits
  // for the cleanup that follows. Returns the new backup's name.
  std::string rotateOnce() {
    writeFile(logPath(), std::string(10, 'x'));
    RotatingWriter w(options(/*max_size=*/10));
    w.Write("r");
    w.WaitForCleanup();
    return "pomly-" + FormatBackupTime(rotationTime()) + ".log";
  }
  void SetUp() override { fs::create_directories(logDir()); }
};

TEST_F(CleanupTest, KeepsFiveNewestBackups) {
  // Six older backups plus the one the rotation makes: seven in all.
  std::vector<std::string> older;
  for (int h = 1; h <= 6; ++h) older.push_back(backupAt(std::chrono::hours(h)));
  std::string newest = rotateOnce();
  EXPECT_THAT(listDir(logDir()), ::testing::UnorderedElementsAre(newest, older[0], older[1],
                                                                 older[2], older[3], "pomly.log"));
}

TEST_F(CleanupTest, CompressedTwinCountsOnceAndGoesWithItsName) {
  std::vector<std::string> kept;
  for (int h = 1; h <= 4; ++h) kept.push_back(backupAt(std::chrono::hours(h)));
  kept.push_back(backupAt(2h, ".gz"));  // twin of the second: no extra place
  backupAt(5h);                         // sixth distinct backup: goes with its twin
  backupAt(5h, ".gz");
  backupAt(6h, ".gz");  // seventh
  kept.push_back(rotateOnce());
  kept.push_back("pomly.log");
  EXPECT_THAT(listDir(logDir()), ::testing::UnorderedElementsAreArray(kept));
}

TEST_F(CleanupTest, RemovesBackupsOlderThanFourteenDays) {
  std::string fresh = backupAt(13 * 24h);
  std::string at_limit = backupAt(14 * 24h);
  backupAt(14 * 24h + 1ms);
  backupAt(20 * 24h, ".gz");
  std::string newest = rotateOnce();
  EXPECT_THAT(listDir(logDir()),
              ::testing::UnorderedElementsAre(newest, fresh, at_limit, "pomly.log"));
}

TEST_F(CleanupTest, LeavesEverythingThatIsNotABackupAlone) {
  // Old enough or numerous enough to go, were they backups.
  const std::vector<std::string> others = {
      "pomly-2020-01-01T00-00-00.000.txt",      // other extension
      "pomly_dev-2020-01-01T00-00-00.000.log",  // another log's backup
      "pomly-2020-13-01T00-00-00.000.log",      // no such month
      "pomly-2020-02-30T00-00-00.000.log",      // no such day
      "pomly-2020-01-01T24-00-00.000.log",      // no such hour
      "pomly-2020-01-01T00-00-00.00.log",       // two fraction digits
      "pomly-2020-01-01 00-00-00.000.log",      // wrong separator
      "pomly-.log",
      "notes.txt",
  };
  for (const auto& name : others) writeFile(logDir() / name, "keep\n");
  fs::create_directory(logDir() / "pomly-2020-01-01T00-00-00.000.log");  // a folder
  for (int h = 1; h <= 6; ++h) backupAt(std::chrono::hours(h));
  rotateOnce();
  for (const auto& name : others) EXPECT_TRUE(fs::exists(logDir() / name)) << name;
  EXPECT_TRUE(fs::is_directory(logDir() / "pomly-2020-01-01T00-00-00.000.log"));
}

TEST_F(CleanupTest, FirstWriteAlsoCleansUp) {
  std::string old = backupAt(15 * 24h);
  RotatingWriter w(options());
  w.Write("first\n");  // the file is new: no rotation
  w.WaitForCleanup();
  EXPECT_FALSE(fs::exists(logDir() / old));
}

// Many threads writing through one writer with frequent rotations: every
// record arrives whole, once, in the current file or one of the backups.
TEST_F(RotatingWriterTest, ConcurrentWritersKeepRecordsWhole) {
  RotatingWriterOptions o = options(/*max_size=*/200, /*advance=*/true);
  o.max_backups = 0;  // keep every backup so all records can be found
  o.max_age = {};
  RotatingWriter w(o);
  constexpr int kThreads = 4;
  constexpr int kRecords = 200;
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&w, t] {
        for (int i = 0; i < kRecords; ++i) {
          w.Write("record " + std::to_string(t) + "-" + std::to_string(i) + " ........\n");
        }
      });
    }
  }
  w.WaitForCleanup();
  std::multiset<std::string> lines;
  for (const auto& e : fs::directory_iterator(logDir())) {
    std::string content = readFile(e.path());
    EXPECT_LE(content.size(), 200u);
    std::istringstream in(content);
    for (std::string line; std::getline(in, line);) lines.insert(line);
  }
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kRecords));
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kRecords; ++i) {
      std::string want = "record " + std::to_string(t) + "-" + std::to_string(i) + " ........";
      EXPECT_EQ(lines.count(want), 1u) << want;
    }
  }
}

}  // namespace
}  // namespace pomly::log
