#include "timer/icon.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "internal/errors/error.h"
#include "internal/static/static_files.h"
#include "internal/testing/test_util.h"

namespace pomly::timer {
namespace {

namespace fs = std::filesystem;
using pomly::testing::ScopedTempDir;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string builtinIcon() {
  const auto bytes = static_files::Read("files/icon.png");
  if (!bytes) return {};
  return {reinterpret_cast<const char*>(bytes->data()), bytes->size()};
}

class PlaceIconTest : public ::testing::Test {
 protected:
  PlaceIconTest() {
    dirs_.data_home = (dir_ / "home").string();
    dirs_.data_dirs = {(dir_ / "share1").string(), (dir_ / "share2").string()};
  }
  fs::path iconIn(const std::string& data_dir) { return dir_ / data_dir / "pomly/files/icon.png"; }

  ScopedTempDir dir_;
  xdg::Dirs dirs_;
};

TEST_F(PlaceIconTest, WritesTheBuiltInIconOnceWithOpenPermissions) {
  ASSERT_FALSE(builtinIcon().empty());
  const mode_t old_mask = umask(022);
  PlaceIcon(dirs_);
  umask(old_mask);
  EXPECT_EQ(readFile(iconIn("home")), builtinIcon());
  EXPECT_EQ(fs::status(iconIn("home")).permissions(),
            pomly::testing::ShownPerms(static_cast<fs::perms>(0755)));
  EXPECT_FALSE(fs::exists(dir_ / "share1" / "pomly"));

  // A second start leaves the file alone, whatever it holds by now.
  std::ofstream(iconIn("home"), std::ios::trunc) << "the user's own icon";
  PlaceIcon(dirs_);
  EXPECT_EQ(readFile(iconIn("home")), "the user's own icon");
}

TEST_F(PlaceIconTest, AnIconInAnyDataFolderIsEnough) {
  fs::create_directories(iconIn("share2").parent_path());
  std::ofstream(iconIn("share2")) << "shared icon";
  PlaceIcon(dirs_);
  EXPECT_FALSE(fs::exists(iconIn("home")));
  EXPECT_TRUE(fs::is_directory(iconIn("home").parent_path())) << "its folder is made all the same";
  EXPECT_EQ(readFile(iconIn("share2")), "shared icon");
}

TEST_F(PlaceIconTest, Failures) {
  // The data home cannot hold folders: it is a file.
  std::ofstream(dir_ / "home") << "";
  EXPECT_ERROR(PlaceIcon(dirs_),
               "could not create any of the following paths: " +
                   pomly::testing::NativePath((dir_ / "home/pomly/files").string()));

  // The icon's folder is a file: the folder's parent is there, the icon can't be made.
  dirs_.data_home = (dir_ / "home2").string();
  fs::create_directories(iconIn("home2").parent_path().parent_path());
  std::ofstream(iconIn("home2").parent_path()) << "";
  EXPECT_THROW(PlaceIcon(dirs_), Error);
}

// The disk fills up while the icon is written (here the process may write no
// more than a few bytes): no cut-short icon is left behind, which a later
// start would take for the icon and never write again; the next start
// writes it whole. A link to nowhere in its place is replaced, not followed.
// Windows has no file size limit to act out a full disk with.
#ifndef _WIN32
TEST_F(PlaceIconTest, AFullDiskLeavesNoCutShortIcon) {
#ifdef _WIN32
  GTEST_SKIP() << "no file size limit to stand for a full disk";
#else
  fs::create_directories(iconIn("home").parent_path());
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto* old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool failed = false;
  try {
    PlaceIcon(dirs_);
  } catch (const Error&) {
    failed = true;
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_TRUE(failed);
  EXPECT_TRUE(fs::is_empty(iconIn("home").parent_path()));

  fs::create_symlink(dir_ / "nowhere" / "icon.png", iconIn("home"));
  PlaceIcon(dirs_);
  EXPECT_FALSE(fs::is_symlink(iconIn("home")));
  EXPECT_EQ(readFile(iconIn("home")), builtinIcon());
  EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
#endif
}
#endif

TEST_F(PlaceIconTest, InstallIconEndsTheRunOnFailure) {
  std::ofstream(dir_ / "home") << "";
  const std::string home = (dir_ / "home").string();
  try {
    InstallIcon(
        xdg::Dirs{.config_home = home, .data_home = home, .config_dirs = {}, .data_dirs = {}});
    ADD_FAILURE() << "no Fatal thrown";
  } catch (const Fatal& f) {
    EXPECT_EQ(std::string(f.what()), "could not create any of the following paths: " +
                                         pomly::testing::NativePath(home + "/pomly/files"));
    EXPECT_EQ(f.status(), 1);
  }
}

TEST(IconRelativePathTest, NamedAfterTheSettingsFolder) {
  const std::string pomly = pomly::testing::NativePath("pomly/files/icon.png");
  EXPECT_EQ(IconRelativePath("/home/u/.config/pomly/config.yml"), pomly);
  EXPECT_EQ(IconRelativePath("/home/u/.config/pomly/config_dev.yml"), pomly);
  EXPECT_EQ(IconRelativePath("/etc/other/config.yml"),
            pomly::testing::NativePath("other/files/icon.png"));
}

}  // namespace
}  // namespace pomly::timer
