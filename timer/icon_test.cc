#include "timer/icon.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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
  EXPECT_EQ(fs::status(iconIn("home")).permissions(), static_cast<fs::perms>(0755));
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
  EXPECT_ERROR(PlaceIcon(dirs_), "could not create any of the following paths: " +
                                     (dir_ / "home/pomly/files").string());

  // The icon's place is a link to nowhere: the folder is there, the file cannot be made.
  dirs_.data_home = (dir_ / "home2").string();
  fs::create_directories(iconIn("home2").parent_path());
  fs::create_symlink(dir_ / "nowhere" / "icon.png", iconIn("home2"));
  EXPECT_ERROR(PlaceIcon(dirs_),
               "open " + iconIn("home2").string() + ": No such file or directory");
}

TEST_F(PlaceIconTest, InstallIconEndsTheProcessOnFailure) {
  // The child runs afresh, so the process's folders are resolved there from
  // the environment set for it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::ofstream(dir_ / "home") << "";
  EXPECT_EXIT(
      {
        pomly::testing::ScopedEnv home("XDG_DATA_HOME", (dir_ / "home").string());
        InstallIcon();
      },
      ::testing::ExitedWithCode(1), "");
}

TEST(IconRelativePathTest, NamedAfterTheSettingsFolder) {
  EXPECT_EQ(IconRelativePath("/home/u/.config/pomly/config.yml"), "pomly/files/icon.png");
  EXPECT_EQ(IconRelativePath("/home/u/.config/pomly/config_dev.yml"), "pomly/files/icon.png");
  EXPECT_EQ(IconRelativePath("/etc/other/config.yml"), "other/files/icon.png");
}

}  // namespace
}  // namespace pomly::timer
