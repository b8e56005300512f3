// Names of the log's backup files: the log file's name without its extension,
// "-", the UTC time of the rotation with milliseconds, then the extension, as
// in pomly-2024-01-19T19-03-38.123.log. Cleanup finds backups by reading the
// time back out of such names.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pomly::log {

using BackupTime = std::chrono::sys_time<std::chrono::milliseconds>;

// "2024-01-19T19-03-38.123": t in UTC, truncated to milliseconds.
[[nodiscard]] std::string FormatBackupTime(std::chrono::system_clock::time_point t);

// Reads a text made by FormatBackupTime: exactly four digits of year, two each
// of month, day, hour, minute and second, three of milliseconds, with fields in
// range (a real calendar day, hour below 24, minute and second below 60).
[[nodiscard]] std::optional<BackupTime> ParseBackupTime(std::string_view text);

// The two ends of a backup's name for a log file: "pomly-" and ".log" for
// pomly.log. The extension runs from the last "." of the name (empty when
// there is none).
struct BackupAffixes {
  std::string prefix;
  std::string ext;
};
[[nodiscard]] BackupAffixes AffixesFor(const std::filesystem::path& log_path);

// The full path, beside the log file, of its backup made at time t.
[[nodiscard]] std::filesystem::path BackupPath(const std::filesystem::path& log_path,
                                               std::chrono::system_clock::time_point t);

// The time in a file name when it is prefix + backup time + ext; nullopt for
// any other name.
[[nodiscard]] std::optional<BackupTime> TimeFromName(std::string_view name, std::string_view prefix,
                                                     std::string_view ext);

}  // namespace pomly::log
