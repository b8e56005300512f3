/*
 * Pins down the backup name format in both directions: exact text for given times, strict refusal
 * of near misses when parsing, and the need for both affixes to match. Expected paths are built
 * with std::filesystem, so they hold whichever separator the platform uses.
 */
#include "internal/log/backup_name.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pomly::log {
namespace {

using namespace std::chrono;

TEST(BackupNameTest, FormatsUtcWithTruncatedMilliseconds) {
  // 123999us is just short of 124 ms, so rounding instead of truncating would show up as .124.
  auto t = sys_days{year{2024} / 1 / 19} + 19h + 3min + 38s + 123999us;
  EXPECT_EQ(FormatBackupTime(t), "2024-01-19T19-03-38.123");
  // The new name is joined to the folder with the system's separator.
  EXPECT_EQ(
      BackupPath("/var/log/pomly/pomly_dev.log", t).string(),
      (std::filesystem::path("/var/log/pomly") / "pomly_dev-2024-01-19T19-03-38.123.log").string());
  // A log name without a dot gives a backup name without an extension.
  EXPECT_EQ(BackupPath("log/pomly", t).string(),
            (std::filesystem::path("log") / "pomly-2024-01-19T19-03-38.123").string());
  // 5 ms has to be padded to 005, or the fixed-width parser couldn't read it back.
  EXPECT_EQ(FormatBackupTime(sys_days{year{1999} / 12 / 31} + 23h + 59min + 59s + 5ms),
            "1999-12-31T23-59-59.005");
}

TEST(BackupNameTest, ParsesOnlyExactValidTimes) {
  struct Case {
    std::string text;
    std::optional<sys_time<milliseconds>> want;
  };
  // The leap day of 2024 passes while that of 2023 fails. The rest have one field out of range, a
  // wrong digit count, a wrong separator, or a sign in place of a digit.
  const std::vector<Case> cases = {
      {"2024-01-19T19-03-38.123", sys_days{year{2024} / 1 / 19} + 19h + 3min + 38s + 123ms},
      {"2024-02-29T00-00-00.000", sys_days{year{2024} / 2 / 29}},
      {"2023-02-29T00-00-00.000", std::nullopt},
      {"2024-04-31T00-00-00.000", std::nullopt},
      {"2024-00-10T00-00-00.000", std::nullopt},
      {"2024-01-19T24-00-00.000", std::nullopt},
      {"2024-01-19T23-60-00.000", std::nullopt},
      {"2024-01-19T23-59-60.000", std::nullopt},
      {"2024-01-19T19-03-38", std::nullopt},
      {"2024-01-19T19-03-38.12", std::nullopt},
      {"2024-01-19T19-03-38.1234", std::nullopt},
      {"2024-01-19T19:03:38.123", std::nullopt},
      {"2024-1-19T19-03-38.123", std::nullopt},
      {"+024-01-19T19-03-38.123", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseBackupTime(c.text), c.want) << c.text;
  }
}

TEST(BackupNameTest, TimeFromNameNeedsBothAffixes) {
  EXPECT_TRUE(TimeFromName("pomly-2024-01-19T19-03-38.123.log", "pomly-", ".log"));
  // The extension is whatever the caller passes, so a compound one works, while plain ".log"
  // doesn't match the same name below.
  EXPECT_TRUE(TimeFromName("pomly-2024-01-19T19-03-38.123.log.gz", "pomly-", ".log.gz"));
  EXPECT_FALSE(TimeFromName("pomly-2024-01-19T19-03-38.123.log.gz", "pomly-", ".log"));
  // The live log file itself must not pass for a backup.
  EXPECT_FALSE(TimeFromName("pomly.log", "pomly-", ".log"));
  EXPECT_FALSE(TimeFromName("x-2024-01-19T19-03-38.123.log", "pomly-", ".log"));
}

}  // namespace
}  // namespace pomly::log
