/*
 * Builds backup file names from a log path and a time, and reads the time back from such names.
 * FormatBackupTime and ParseBackupTime mirror each other field by field, so a change of layout has
 * to be made in both. The parser eats its view from the front, with each helper removing what it
 * matched. BackupPath and TimeFromName agree only when the latter gets the affixes AffixesFor
 * gives for the same log path.
 */
#include "internal/log/backup_name.h"

#include <fmt/format.h>

namespace pomly::log {

namespace {

// Reads exactly width decimal digits from the front of text.
std::optional<int> takeDigits(std::string_view& text, size_t width) {
  if (text.size() < width) return std::nullopt;
  int value = 0;
  for (size_t i = 0; i < width; ++i) {
    char c = text[i];
    // Signs and spaces fail here, so "+024" is no year.
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  text.remove_prefix(width);
  return value;
}

bool takeChar(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

}  // namespace

std::string FormatBackupTime(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  // floor rounds towards the past even before 1970, so ms - day is never negative.
  auto ms = floor<milliseconds>(t);
  auto day = floor<days>(ms);
  year_month_day ymd{day};
  hh_mm_ss hms{ms - day};
  return fmt::format("{:04}-{:02}-{:02}T{:02}-{:02}-{:02}.{:03}", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                     hms.hours().count(), hms.minutes().count(), hms.seconds().count(),
                     hms.subseconds().count());
}

std::optional<BackupTime> ParseBackupTime(std::string_view text) {
  using namespace std::chrono;
  auto y = takeDigits(text, 4);
  if (!y || !takeChar(text, '-')) return std::nullopt;
  auto mo = takeDigits(text, 2);
  if (!mo || !takeChar(text, '-')) return std::nullopt;
  auto d = takeDigits(text, 2);
  if (!d || !takeChar(text, 'T')) return std::nullopt;
  auto h = takeDigits(text, 2);
  if (!h || !takeChar(text, '-')) return std::nullopt;
  auto mi = takeDigits(text, 2);
  if (!mi || !takeChar(text, '-')) return std::nullopt;
  auto s = takeDigits(text, 2);
  if (!s || !takeChar(text, '.')) return std::nullopt;
  auto frac = takeDigits(text, 3);
  // Leftover text is refused, which rules out a fourth digit as in ".1234".
  if (!frac || !text.empty()) return std::nullopt;

  year_month_day ymd{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
  // ok() knows month lengths and leap years. Without it, sys_days would turn 2023-02-29 into March
  // 1.
  if (!ymd.ok() || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
  return sys_days{ymd} + hours{*h} + minutes{*mi} + seconds{*s} + milliseconds{*frac};
}

BackupAffixes AffixesFor(const std::filesystem::path& log_path) {
  std::string name = log_path.filename().string();
  // Only the last dot counts: "a.b.log" gives "a.b-" and ".log".
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {name + "-", ""};
  return {name.substr(0, dot) + "-", name.substr(dot)};
}

std::filesystem::path BackupPath(const std::filesystem::path& log_path,
                                 std::chrono::system_clock::time_point t) {
  BackupAffixes affixes = AffixesFor(log_path);
  return log_path.parent_path() / (affixes.prefix + FormatBackupTime(t) + affixes.ext);
}

std::optional<BackupTime> TimeFromName(std::string_view name, std::string_view prefix,
                                       std::string_view ext) {
  // Stops the affixes from overlapping: "a-b" starts with "a-" and ends with "-b", but is too
  // short to hold both, and the two cuts below would remove more than there is.
  if (name.size() < prefix.size() + ext.size()) return std::nullopt;
  if (!name.starts_with(prefix) || !name.ends_with(ext)) return std::nullopt;
  name.remove_prefix(prefix.size());
  name.remove_suffix(ext.size());
  return ParseBackupTime(name);
}

}  // namespace pomly::log
