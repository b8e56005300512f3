/*
 * Checks which file names a POMLY_ENV value selects and where the resolved paths land, with a
 * temporary folder and a made-up environment in place of the user's own.
 */
#include "config/paths.h"

#include <gtest/gtest.h>

#include <map>

#include "internal/testing/test_util.h"

namespace pomly::config {
namespace {

TEST(PathsTest, EnvironmentSuffixSelectsTheFileNames) {
  struct Case {
    std::optional<std::string> env;
    std::string settings, db, status, log;
  };
  // The first three rows must agree: unset, empty and blank all mean no suffix. Blanks around a
  // suffix are trimmed, so " test " gives config_test.yml.
  const Case cases[] = {
      {std::nullopt, "config.yml", "pomly.db", "status.json", "pomly.log"},
      {"", "config.yml", "pomly.db", "status.json", "pomly.log"},
      {" \t ", "config.yml", "pomly.db", "status.json", "pomly.log"},
      {" test ", "config_test.yml", "pomly_test.db", "status_test.json", "pomly_test.log"},
      {"dev", "config_dev.yml", "pomly_dev.db", "status_dev.json", "pomly_dev.log"},
  };
  for (const auto& c : cases) {
    FileNames n = NamesFor(c.env);
    EXPECT_EQ(n.settings, c.settings);
    EXPECT_EQ(n.db, c.db);
    EXPECT_EQ(n.status, c.status);
    EXPECT_EQ(n.log, c.log);
  }
}

TEST(PathsTest, ResolvesUnderTheHomesAndCreatesOnlyWhatTheLookupNeeds) {
  testing::ScopedTempDir tmp;
  // With no fallback folders listed, the lookup has only the two homes to use.
  xdg::Dirs dirs{(tmp / "config").string(), (tmp / "data").string(), {}, {}};
  std::map<std::string, std::string> vars{{"POMLY_ENV", "dev"}};
  auto env = [&](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    return it == vars.end() ? std::nullopt : std::optional(it->second);
  };
  Paths p = ResolvePaths(env, dirs);
  std::string data = (tmp / "data").string();
  using testing::NativePath;
  EXPECT_EQ(p.settings_path, NativePath((tmp / "config").string() + "/pomly/config_dev.yml"));
  EXPECT_EQ(p.data_dir, NativePath(data + "/pomly"));
  EXPECT_EQ(p.db_path, NativePath(data + "/pomly/pomly_dev.db"));
  EXPECT_EQ(p.status_path, NativePath(data + "/pomly/status_dev.json"));
  EXPECT_EQ(p.log_path, NativePath(data + "/pomly/log/pomly_dev.log"));
  // The lookup makes the parent of what it is asked for. For the settings that is
  // "pomly/config_dev.yml", so config/pomly appears; for the data it is "pomly", so only the data
  // home does.
  EXPECT_TRUE(platform::IsDir((tmp / "config").string() + "/pomly"));
  EXPECT_TRUE(platform::IsDir(data));
  EXPECT_FALSE(platform::IsDir(data + "/pomly")) << "the data folder itself is made by its users";
}

}  // namespace
}  // namespace pomly::config
