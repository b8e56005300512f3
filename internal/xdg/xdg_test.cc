/*
 * Runs both sets of folder rules against made-up variables and known folders, so the Windows rules
 * are tested on every platform and the real environment has no influence. The Locate tests work on
 * real files in a temporary folder, where a regular file in place of a folder forces the failures.
 */
#include "internal/xdg/xdg.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <map>

#include "internal/testing/test_util.h"

namespace pomly::xdg {
namespace {

// The map moves into the returned function, so the lookup owns its variables and outlives the
// argument. An absent name gives nullopt, while one set to "" gives an empty string, so tests can
// tell the two apart.
platform::EnvLookup FakeEnv(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    // A map with the default comparison can't search by string_view, hence the copy.
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

using Strings = std::vector<std::string>;

TEST(XdgTest, UnixDefaultsAndOverrides) {
  Dirs d = ResolveUnix(FakeEnv({}), "/home/u");
  EXPECT_EQ(d.config_home, "/home/u/.config");
  EXPECT_EQ(d.data_home, "/home/u/.local/share");
  EXPECT_EQ(d.config_dirs, Strings({"/etc/xdg"}));
  EXPECT_EQ(d.data_dirs, Strings({"/usr/local/share", "/usr/share"}));

  d = ResolveUnix(FakeEnv({{"XDG_CONFIG_HOME", "/c"},
                           {"XDG_DATA_HOME", "relative/data"},
                           {"XDG_DATA_DIRS", "/a:rel:/b:/a:"},
                           {"XDG_CONFIG_DIRS", ""}}),
                  "/home/u");
  EXPECT_EQ(d.config_home, "/c");
  EXPECT_EQ(d.data_home, "/home/u/.local/share") << "a relative XDG_DATA_HOME is ignored";
  // Of "/a:rel:/b:/a:" the relative entry, the second "/a" and the empty end are dropped.
  EXPECT_EQ(d.data_dirs, Strings({"/a", "/b"}));
  // Set but empty, so the default applies as if it were unset.
  EXPECT_EQ(d.config_dirs, Strings({"/etc/xdg"}));
}

TEST(XdgTest, WindowsKnownFoldersAndFallbackOrder) {
  // Filled by position: profile, local, roaming, program data.
  KnownFolders known{R"(C:\Users\u)", R"(C:\Users\u\AppData\Local)",
                     R"(C:\Users\u\AppData\Roaming)", R"(C:\ProgramData)"};
  Dirs d = ResolveWindows(FakeEnv({}), known);
  EXPECT_EQ(d.config_home, R"(C:\Users\u\AppData\Local)");
  EXPECT_EQ(d.data_home, R"(C:\Users\u\AppData\Local)");
  // The same two folders in opposite orders: settings look in the shared folder first, data in the
  // roaming one.
  EXPECT_EQ(d.config_dirs, Strings({R"(C:\ProgramData)", R"(C:\Users\u\AppData\Roaming)"}));
  EXPECT_EQ(d.data_dirs, Strings({R"(C:\Users\u\AppData\Roaming)", R"(C:\ProgramData)"}));
}

TEST(XdgTest, WindowsEnvironmentRules) {
  // Only the data side is compared. An empty data_dirs is a real expectation: with neither a
  // roaming nor a program data folder there is nothing to fall back on.
  struct Case {
    std::map<std::string, std::string> env;
    KnownFolders known;
    std::string data_home;
    Strings data_dirs;
  };
  const Case cases[] = {
      // %USERPROFILE% expanded from the known profile folder; relative entries dropped.
      {{{"XDG_DATA_HOME", R"(%USERPROFILE%\data)"},
        {"XDG_DATA_DIRS", R"(D:\x;rel;%USERPROFILE%\y;D:\x)"}},
       {R"(C:\Users\u)", R"(C:\L)", "", ""},
       R"(C:\Users\u\data)",
       {R"(D:\x)", R"(C:\Users\u\y)"}},
      // No known folders: USERPROFILE, then LOCALAPPDATA.
      {{{"USERPROFILE", R"(E:\p)"}, {"LOCALAPPDATA", R"(E:\local)"}}, {}, R"(E:\local)", {}},
      // Nothing but the profile variable: AppData\Local under it.
      {{{"USERPROFILE", R"(E:\p)"}, {"XDG_DATA_HOME", "relative"}},
       {},
       R"(E:\p\AppData\Local)",
       {}},
  };
  for (const auto& c : cases) {
    Dirs d = ResolveWindows(FakeEnv(c.env), c.known);
    EXPECT_EQ(d.data_home, c.data_home);
    EXPECT_EQ(d.data_dirs, c.data_dirs);
  }
}

TEST(XdgTest, LocateCreatesTheParentInTheFirstUsableBase) {
  testing::ScopedTempDir tmp;
  // This folder doesn't exist yet, so Locate has to create two levels, home and pomly. With no
  // fallbacks given, a failure would throw.
  std::string home = (tmp / "home").string();
  std::string found = Locate(home, {}, Join("pomly", "config.yml"));
  EXPECT_EQ(found, Join(Join(home, "pomly"), "config.yml"));
#ifdef _WIN32
  // No permission bits: the folder inherits its parent's access rules.
  EXPECT_TRUE(std::filesystem::is_directory(Join(home, "pomly")));
#else
  struct stat st {};
  ASSERT_EQ(stat((home + "/pomly").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u & ~static_cast<unsigned>(umask(umask(0))));
#endif

  // An unusable home (a regular file stands where the folder should be) falls back.
  std::string blocker = (tmp / "file").string();
  {
    // Opening for writing creates an empty regular file, under which no folder can be made.
    std::FILE* f = std::fopen(blocker.c_str(), "w");
    std::fclose(f);
  }
  std::string fallback = (tmp / "fallback").string();
  // The name has no folder part, so the parent to create is the base itself: the file blocks the
  // first one, and the fallback folder is created.
  EXPECT_EQ(Locate(blocker, {fallback}, "pomly"), Join(fallback, "pomly"));
}

TEST(XdgTest, LocateFailsListingEveryParent) {
  testing::ScopedTempDir tmp;
  std::string blocker = (tmp / "file").string();
  {
    std::FILE* f = std::fopen(blocker.c_str(), "w");
    std::fclose(f);
  }
  // Lies under the same regular file, so the fallback must fail as well.
  const std::string below = Join(blocker, "b");
  // The message lists the parents in the order they were tried, so the final "x" doesn't appear in
  // it.
  EXPECT_ERROR(Locate(blocker, {below}, Join("pomly", "x")),
               "could not create any of the following paths: " + Join(blocker, "pomly") + ", " +
                   Join(below, "pomly"));
}

}  // namespace
}  // namespace pomly::xdg
