#include "internal/log/rotating_writer.h"

#include <algorithm>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "internal/errors/error.h"
#include "internal/log/backup_name.h"
#include "internal/platform/env.h"

namespace pomly::log {

namespace fs = std::filesystem;

namespace {

// Permission bits of a new log file when there is no earlier one to copy.
constexpr unsigned kNewFilePerms = 0600;
constexpr unsigned kFolderPerms = 0755;

struct Backup {
  BackupTime time;
  std::string name;
};

// The backups in the log's folder, newest first. Listing failures give an
// empty or partial list: cleanup is best effort.
std::vector<Backup> listBackups(const fs::path& log_path) {
  BackupAffixes affixes = AffixesFor(log_path);
  std::string gz_ext = affixes.ext + ".gz";
  std::vector<Backup> backups;
  std::error_code ec;
  fs::directory_iterator it(log_path.parent_path(), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code status_ec;
    if (it->symlink_status(status_ec).type() != fs::file_type::regular) continue;
    std::string name = it->path().filename().string();
    auto time = TimeFromName(name, affixes.prefix, affixes.ext);
    if (!time) time = TimeFromName(name, affixes.prefix, gz_ext);
    if (time) backups.push_back({*time, std::move(name)});
  }
  std::stable_sort(backups.begin(), backups.end(),
                   [](const Backup& a, const Backup& b) { return a.time > b.time; });
  return backups;
}

}  // namespace

RotatingWriter::RotatingWriter(RotatingWriterOptions options)
    : options_(std::move(options)), cleanup_([this] { cleanup(); }) {}

void RotatingWriter::Write(std::string_view record) {
  std::lock_guard lock(mu_);
  auto write_len = static_cast<int64_t>(record.size());
  if (write_len > options_.max_size) {
    throw Errorf(Code::kInvalid, "write length {} exceeds maximum file size {}", write_len,
                 options_.max_size);
  }
  if (!file_.is_open()) {
    openExistingOrNew(write_len);
  } else if (size_ + write_len > options_.max_size) {
    rotate();
  }
  file_.Write(record, &size_);
}

// The first write (or the first after a failed rotation): a file left by an
// earlier run is continued unless this record would fill it.
void RotatingWriter::openExistingOrNew(int64_t write_len) {
  cleanup_.Request();
  std::error_code ec;
  fs::file_status status = fs::status(options_.path, ec);
  if (status.type() == fs::file_type::not_found) {
    openNew();
    return;
  }
  if (ec) throw Errorf(Code::kIo, "error getting log file info: {}", ec.message());
  uintmax_t size = fs::file_size(options_.path, ec);
  if (ec) throw Errorf(Code::kIo, "error getting log file info: {}", ec.message());
  if (static_cast<int64_t>(size) + write_len >= options_.max_size) {
    rotate();
    return;
  }
  try {
    file_ = LogFile::OpenAppend(options_.path);
  } catch (const pomly::Error&) {
    openNew();
    return;
  }
  size_ = static_cast<int64_t>(size);
}

// Moves an existing file to its backup name and starts an empty one in its
// place with the same permission bits.
void RotatingWriter::openNew() {
  fs::path dir = options_.path.parent_path();
  if (!dir.empty() && !platform::MakeDirs(dir.string(), kFolderPerms)) {
    throw Errorf(Code::kIo, "can't make directories for new logfile: {}", dir.string());
  }
  unsigned perms = kNewFilePerms;
  std::error_code ec;
  fs::file_status status = fs::status(options_.path, ec);
  if (!ec && fs::exists(status)) {
    perms = static_cast<unsigned>(status.permissions()) & 0777;
    fs::path backup = BackupPath(options_.path, options_.now());
    fs::rename(options_.path, backup, ec);
    if (ec) throw Errorf(Code::kIo, "can't rename log file: {}", ec.message());
  }
  file_ = LogFile::Create(options_.path, perms);
  size_ = 0;
}

void RotatingWriter::rotate() {
  file_.Close();
  openNew();
  cleanup_.Request();
}

// Removes backups beyond the newest max_backups and those older than max_age.
// Touches only backup files, never the current log file; failures are ignored.
void RotatingWriter::cleanup() {
  std::vector<Backup> backups = listBackups(options_.path);
  std::vector<std::string> remove;

  if (options_.max_backups > 0 && static_cast<size_t>(options_.max_backups) < backups.size()) {
    std::set<std::string> kept_names;
    std::vector<Backup> remaining;
    for (Backup& b : backups) {
      std::string base = b.name;
      if (base.ends_with(".gz")) base.resize(base.size() - 3);
      kept_names.insert(std::move(base));
      if (kept_names.size() > static_cast<size_t>(options_.max_backups)) {
        remove.push_back(b.name);
      } else {
        remaining.push_back(std::move(b));
      }
    }
    backups = std::move(remaining);
  }

  if (options_.max_age > std::chrono::system_clock::duration::zero()) {
    auto cutoff = options_.now() - options_.max_age;
    for (const Backup& b : backups) {
      if (b.time < cutoff) remove.push_back(b.name);
    }
  }

  fs::path dir = options_.path.parent_path();
  for (const std::string& name : remove) {
    std::error_code ec;
    fs::remove(dir / name, ec);
  }
}

}  // namespace pomly::log
