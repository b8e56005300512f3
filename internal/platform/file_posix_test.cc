/*
 * Runs the whole-file reader and the two writers against real files, links, a FIFO and kernel
 * files, inside a temporary directory that belongs to one test's fixture object. Failures are
 * checked by their message or by the code carried in the thrown Error. Written results are read
 * back through a separate ifstream, so the writers are not judged by the reader under test. One
 * test lowers a limit of the whole process and has to restore it before it writes again.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "internal/errors/error.h"
#include "internal/platform/file.h"
#include "internal/testing/test_util.h"

namespace pomly::platform {
namespace {

namespace fs = std::filesystem;

std::span<const std::byte> bytesOf(std::string_view s) {
  return std::as_bytes(std::span(s.data(), s.size()));
}

std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives kOther when fn returns normally, so a comparison with another code also fails if nothing
// was thrown. Exceptions of other types pass through to the test.
Code codeOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const Error& e) {
    return e.code();
  }
  return Code::kOther;
}

class FileTest : public ::testing::Test {
 protected:
  std::string path(std::string_view name) const { return (dir_.path() / name).string(); }
  pomly::testing::ScopedTempDir dir_;
};

// Only a regular file within the limit is read; everything else is refused
// at once with a text that says what is wrong, never read without end or
// waited on.
TEST_F(FileTest, ReadsOnlyRegularFilesWithinTheLimit) {
  const std::string small = path("small");
  // The limit is inclusive: 100 bytes pass a limit of 100 and fail a limit of 99.
  WriteFile(small, bytesOf(std::string(100, 'x')), 0600);
  EXPECT_EQ(ReadRegularFile(small, 100, Symlink::kRefuse), std::string(100, 'x'));
  EXPECT_ERROR((void)ReadRegularFile(small, 99, Symlink::kRefuse),
               small + " is larger than 99 bytes");
  const std::string big = path("big");
  WriteFile(big, bytesOf(std::string(64 * 1024 + 1, 'x')), 0600);
  EXPECT_ERROR((void)ReadRegularFile(big, 64 * 1024, Symlink::kFollow),
               big + " is larger than 64 KiB");

  // Opening a FIFO for reading normally blocks until a writer appears, and none does here, so a
  // reader that waits would hang the test.
  const std::string fifo = path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string zero = path("zero");
  fs::create_symlink("/dev/zero", zero);
  const std::string link = path("link");
  fs::create_symlink(small, link);
  const std::string folder = path("folder");
  fs::create_directory(folder);
  // An empty want means the read must succeed and return some text; otherwise it is the expected
  // error.
  struct {
    std::string path;
    Symlink symlink;
    std::string want;
  } cases[] = {
      {fifo, Symlink::kFollow, fifo + " is not a regular file"},
      {zero, Symlink::kFollow, zero + " is not a regular file"},
      {"/proc/self/status", Symlink::kFollow, ""},  // reported as empty, read to its end
      {folder, Symlink::kFollow, "read " + folder + ": Is a directory"},
      {link, Symlink::kRefuse, link + " is a symbolic link"},
      {link, Symlink::kFollow, ""},
      {path("missing"), Symlink::kFollow,
       "open " + path("missing") + ": No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    if (c.want.empty()) {
      EXPECT_FALSE(ReadRegularFile(c.path, 1 << 20, c.symlink).empty());
    } else {
      EXPECT_ERROR((void)ReadRegularFile(c.path, 1 << 20, c.symlink), c.want);
    }
  }
  EXPECT_EQ(codeOf([&] { (void)ReadRegularFile(path("missing"), 10, Symlink::kFollow); }),
            Code::kNotFound);
  EXPECT_EQ(codeOf([&] { (void)ReadRegularFile(fifo, 10, Symlink::kFollow); }), Code::kInvalid);
  // The kernel reports size 0 for this file, so a check of the reported size alone would let it
  // through; the limit has to hold while reading too.
  EXPECT_ERROR((void)ReadRegularFile(std::string("/proc/self/status"), 10, Symlink::kFollow),
               "/proc/self/status is larger than 10 bytes");
}

TEST_F(FileTest, WriteRefusesALinkAndCreatesWithTheGivenBits) {
  const std::string target = path("target");
  WriteFile(target, bytesOf("mine"), 0644);
  const std::string link = path("link");
  fs::create_symlink(target, link);
  EXPECT_THROW(WriteFile(link, bytesOf("planted"), 0600, Symlink::kRefuse), Error);
  // Unchanged text shows that the refusal came before the target was truncated.
  EXPECT_EQ(contents(target), "mine");
  WriteFile(link, bytesOf("followed"), 0600);
  EXPECT_EQ(contents(target), "followed");

  const std::string created = path("created");
  WriteFile(created, bytesOf("x"), 0600, Symlink::kRefuse);
  EXPECT_EQ(fs::status(created).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

// A write that fails part way (the disk is full: here the process may not
// write more than a few bytes) leaves the old file whole and no temporary
// file behind; a write that succeeds replaces it whole.
TEST_F(FileTest, AtomicWriteLeavesTheOldFileOrAllOfTheNewOne) {
  const std::string file = path("icon.png");
  WriteFileAtomic(file, bytesOf("old icon"), 0644);
  EXPECT_EQ(contents(file), "old icon");

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // The default action of SIGXFSZ ends the process; with it ignored, the write past the limit
  // fails with an error instead.
  auto* old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit drops, so it can be raised again afterwards. The new text has 22 bytes, so
  // it can't fit in 4.
  small.rlim_cur = 4;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  Code code = codeOf([&] { WriteFileAtomic(file, bytesOf("a much longer new icon"), 0644); });
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(code, Code::kIo);
  EXPECT_EQ(contents(file), "old icon");

  WriteFileAtomic(file, bytesOf("a much longer new icon"), 0644);
  EXPECT_EQ(contents(file), "a much longer new icon");
  // Counts what both the failed and the successful write left behind: icon.png alone.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_.path())) ++entries;
  EXPECT_EQ(entries, 1u);
}

}  // namespace
}  // namespace pomly::platform
