/*
 * These tests check what a reader of the target path sees before, after and without Commit, and
 * that no temporary file remains in the folder. Each works in a temporary folder of its own, so
 * counting the entries there is enough to find a leftover.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "internal/errors/error.h"
#include "internal/platform/replacing_file.h"
#include "internal/testing/test_util.h"

namespace pomly::platform {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t entries(const fs::path& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), {}));
}

TEST(ReplacingFileTest, PathKeepsItsOldContentUntilCommit) {
  pomly::testing::ScopedTempDir dir;
  const fs::path path = dir.path() / "out.csv";
  std::ofstream(path) << "old";
  {
    // The inner block ends the object's life before the final checks, so they cover its destructor
    // too.
    ReplacingFile f(path.string(), 0600);
    f.Write("new ");
    f.Write("content");
    EXPECT_EQ(contents(path), "old");
    f.Commit();
  }
  EXPECT_EQ(contents(path), "new content");
  // Just out.csv: the temporary file took its name.
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(ReplacingFileTest, AbandonedWriteLeavesNothingBehind) {
  pomly::testing::ScopedTempDir dir;
  const fs::path path = dir.path() / "out.csv";
  std::ofstream(path) << "old";
  {
    ReplacingFile f(path.string(), 0600);
    f.Write("half");
  }
  EXPECT_EQ(contents(path), "old");
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(ReplacingFileTest, MissingFolderIsAClearError) {
  pomly::testing::ScopedTempDir dir;
  const std::string path = (dir.path() / "no" / "out.csv").string();
  try {
    ReplacingFile f(path, 0600);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.code(), Code::kIo);
    // Only the start is compared, since the rest of the temporary name varies with the process id.
    EXPECT_TRUE(std::string(e.what()).starts_with("open " + path + ".tmp-")) << e.what();
  }
}

}  // namespace
}  // namespace pomly::platform
