// The log file on Windows: a handle opened with the wide calls, appending
// through FILE_APPEND_DATA so that every write lands at the end, as O_APPEND
// does elsewhere.
#include <windows.h>

#include <algorithm>
#include <utility>

#include "internal/errors/error.h"
#include "internal/log/log_file.h"
#include "internal/platform/win32.h"

namespace pomly::log {

namespace {

namespace win32 = platform::win32;

Error ioError(std::string_view what, const std::filesystem::path& path, DWORD err) {
  return Errorf(Code::kIo, "{} {}: {}", what, win32::Narrow(path.wstring()), win32::ErrorText(err));
}

// Sharing delete lets the rotation and the cleanup of another process rename
// or remove the file while it is open, as on other systems.
constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The handle is kept in the descriptor field: kernel handles have only 32
// significant bits, even in 64-bit processes, and are never negative.
int toFd(HANDLE h) { return static_cast<int>(reinterpret_cast<intptr_t>(h)); }
HANDLE toHandle(int fd) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd)); }

}  // namespace

LogFile::~LogFile() { Close(); }

LogFile::LogFile(LogFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

LogFile& LogFile::operator=(LogFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

LogFile LogFile::OpenAppend(const std::filesystem::path& path) {
  HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, kShare, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw ioError("open", path, GetLastError());
  return LogFile(toFd(h));
}

// Of the permission bits only the owner's write bit has a counterpart: a
// file without it is made read-only.
LogFile LogFile::Create(const std::filesystem::path& path, unsigned perms) {
  const DWORD attributes = (perms & 0200) != 0 ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
  HANDLE h =
      CreateFileW(path.c_str(), GENERIC_WRITE, kShare, nullptr, CREATE_ALWAYS, attributes, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw ioError("open", path, GetLastError());
  return LogFile(toFd(h));
}

void LogFile::Write(std::string_view data, int64_t* written) {
  while (!data.empty()) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
    DWORD n = 0;
    if (!WriteFile(toHandle(fd_), data.data(), want, &n, nullptr)) {
      throw Errorf(Code::kIo, "write log file: {}", win32::ErrorText(GetLastError()));
    }
    *written += n;
    data.remove_prefix(n);
  }
}

void LogFile::Close() {
  if (fd_ >= 0) {
    CloseHandle(toHandle(fd_));
    fd_ = -1;
  }
}

}  // namespace pomly::log
