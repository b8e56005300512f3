// The log writer's file handle: a write-only file whose records reach the
// operating system before each write returns (no user-space buffering), so
// nothing is lost when the process ends without closing it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace pomly::log {

class LogFile {
 public:
  LogFile() = default;
  ~LogFile();
  LogFile(LogFile&& other) noexcept;
  LogFile& operator=(LogFile&& other) noexcept;
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Opens an existing file for appending; a symbolic link at path is not
  // followed. Throws pomly::Error (kIo) when it can't, for instance when the
  // file is missing or not writable, or path is a link.
  [[nodiscard]] static LogFile OpenAppend(const std::filesystem::path& path);
  // Creates (or truncates) the file for writing and gives it exactly the
  // permission bits perms, whatever the process's mask; a symbolic link at
  // path is not followed. Throws pomly::Error (kIo) when it can't.
  [[nodiscard]] static LogFile Create(const std::filesystem::path& path, unsigned perms);

  [[nodiscard]] bool is_open() const { return fd_ >= 0; }

  // Writes all of data, retrying short writes. *written grows by every byte
  // that reached the file, also when a later part fails and pomly::Error
  // (kIo) is thrown.
  void Write(std::string_view data, int64_t* written);

  // Closes the file; a failure to close is not reported.
  void Close();

 private:
  explicit LogFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace pomly::log
