/*
 * Checks how flags and file text combine into run settings and how DailyGoalFor treats a missing,
 * a good and a broken file. The first two tests parse YAML from memory; the last one writes real
 * files in a temporary folder.
 */
#include "config/run_settings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "internal/testing/test_util.h"

namespace pomly::config {
namespace {

using pomly::testing::ScopedTempDir;
using std::chrono::hours;

settings::Settings fileWith(std::string_view yaml) {
  settings::Settings s;
  s.ReadConfigText(yaml);
  return s;
}

TEST(RunSettingsTest, FlagsOverrideTheFileAndOffClearsItsGoal) {
  const settings::Settings s = fileWith("daily_goal: 4h\nsession_start_cmd: dnd on\n");
  RunSettings r = RunSettingsFrom(s, {});
  ASSERT_TRUE(r.daily_goal);
  EXPECT_EQ(r.daily_goal->duration, hours(4));
  EXPECT_EQ(r.session_start_cmd, "dnd on");

  r = RunSettingsFrom(s, {.daily_goal = "8", .session_start_cmd = "other"});
  EXPECT_EQ(r.daily_goal->sessions, 8);
  EXPECT_EQ(r.session_start_cmd, "other");

  // The text "off" counts as a given flag, so the file's 4h is not consulted, and it parses to no
  // goal.
  EXPECT_EQ(RunSettingsFrom(s, {.daily_goal = "off"}).daily_goal, std::nullopt);
  EXPECT_EQ(RunSettingsFrom(fileWith("daily_goal: 6\n"), {}).daily_goal->sessions, 6);
  EXPECT_EQ(RunSettingsFrom(fileWith(""), {}).daily_goal, std::nullopt);
}

TEST(RunSettingsTest, BadGoalsNameWhereTheyCameFrom) {
  EXPECT_ERROR(RunSettingsFrom(fileWith("daily_goal: 4 hours\n"), {}),
               "config error: daily_goal: invalid daily goal \"4 hours\": use a length of work "
               "such as 4h or a number of work sessions such as 8");
  EXPECT_ERROR(RunSettingsFrom(fileWith(""), {.daily_goal = "0"}),
               "--daily-goal: invalid daily goal \"0\": use a length of work such as 4h or a "
               "number of work sessions such as 8");
}

TEST(RunSettingsTest, DailyGoalForReadsTheFileOnlyWhenNoFlagIsGiven) {
  ScopedTempDir dir;
  const std::string path = (dir / "config.yml").string();
  // Must come before the first write below, while the path still names nothing.
  EXPECT_EQ(DailyGoalFor(path, ""), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(path)) << "a missing settings file is not created";

  std::ofstream(path) << "daily_goal: 5\n";
  EXPECT_EQ(DailyGoalFor(path, "")->sessions, 5);
  EXPECT_EQ(DailyGoalFor(path, "2h")->duration, hours(2));

  // Opening the stream truncates the file, so the unclosed list is all it holds. The stream is a
  // temporary that closes at the end of the statement, before the next read.
  std::ofstream(path) << "daily_goal: [\n";
  EXPECT_THROW((void)DailyGoalFor(path, ""), Error);
  EXPECT_EQ(DailyGoalFor(path, "3")->sessions, 3) << "the flag alone needs no file";
}

}  // namespace
}  // namespace pomly::config
