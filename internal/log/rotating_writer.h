// The log file writer: appends whole records to one file and, when the next
// record would make it too big, moves it aside to a time-stamped backup and
// starts a new one. A background cleanup keeps only the newest few backups,
// and none older than a set age.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string_view>

#include "internal/log/background_worker.h"
#include "internal/log/log_file.h"
#include "internal/log/sink.h"

namespace pomly::log {

struct RotatingWriterOptions {
  // The current log file; backups go beside it.
  std::filesystem::path path;
  // Largest size of one file, in bytes (10 MiB).
  int64_t max_size = 10 * 1024 * 1024;
  // Backups kept at most; a name and its ".gz" twin count once.
  int max_backups = 5;
  // Backups older than this are removed.
  std::chrono::system_clock::duration max_age = std::chrono::hours(24 * 14);
  // Wall clock for backup names and the age limit; called from the writing
  // threads and from the cleanup thread.
  std::function<std::chrono::system_clock::time_point()> now = [] {
    return std::chrono::system_clock::now();
  };
};

class RotatingWriter : public Sink {
 public:
  // Opens nothing yet: the file is looked at on the first write.
  explicit RotatingWriter(RotatingWriterOptions options);
  // Waits for a cleanup in progress; the file is closed.
  ~RotatingWriter() override = default;

  // Writes one record straight to the file (no buffering), rotating first when
  // needed. Throws pomly::Error when the record is longer than the maximum size
  // ("write length %d exceeds maximum file size %d") or when the folder, the
  // backup rename, the open or the write fails; the record is then lost, and
  // the next write tries again. Safe to call from several threads.
  void Write(std::string_view record) override;

  // Blocks until no cleanup is waiting or running; for tests.
  void WaitForCleanup() { cleanup_.WaitIdle(); }

 private:
  void openExistingOrNew(int64_t write_len);
  void openNew();
  void rotate();
  void cleanup();

  const RotatingWriterOptions options_;
  std::mutex mu_;
  LogFile file_;
  int64_t size_ = 0;
  // Last member: stops before the members its work reads go away.
  BackgroundWorker cleanup_;
};

}  // namespace pomly::log
