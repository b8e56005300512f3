// The file layer on Windows: positioned ReadFile/WriteFile, FlushFileBuffers,
// LockFileEx and a read-only file mapping. The lock is taken on the one byte
// at the highest offset a file can have, far from any data, which is where
// other engines of this file format on Windows lock too, so that they
// exclude each other.
#include <windows.h>

#include <algorithm>

#include "internal/errors/error.h"
#include "internal/platform/win32.h"
#include "store/engine/file.h"

namespace pomly::engine {

namespace {

namespace win32 = platform::win32;

[[noreturn]] void throwLastError(const char* op, const std::string& path) {
  const DWORD err = GetLastError();
  throw Error(fmt::format("{} {}: {}", op, path, win32::ErrorText(err)), win32::ErrorCode(err));
}

OVERLAPPED at(std::uint64_t offset) {
  OVERLAPPED o{};
  o.Offset = static_cast<DWORD>(offset);
  o.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return o;
}

// Single reads and writes stay below 1 GiB, far inside a DWORD.
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

class Win32Mapping final : public Mapping {
 public:
  Win32Mapping(HANDLE section, const void* view, std::size_t size)
      : section_(section), view_(view), size_(size) {}
  ~Win32Mapping() override {
    if (view_ != nullptr) UnmapViewOfFile(view_);
    if (section_ != nullptr) CloseHandle(section_);
  }
  Win32Mapping(const Win32Mapping&) = delete;
  Win32Mapping& operator=(const Win32Mapping&) = delete;
  [[nodiscard]] std::span<const std::byte> bytes() const override {
    return {static_cast<const std::byte*>(view_), size_};
  }

 private:
  HANDLE section_;
  const void* view_;
  std::size_t size_;
};

class Win32File final : public File {
 public:
  Win32File(HANDLE handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  ~Win32File() override { CloseHandle(handle_); }
  Win32File(const Win32File&) = delete;
  Win32File& operator=(const Win32File&) = delete;

  std::size_t ReadAt(std::span<std::byte> buf, std::uint64_t offset) override {
    std::size_t done = 0;
    while (done < buf.size()) {
      OVERLAPPED o = at(offset + done);
      DWORD n = 0;
      const DWORD want = static_cast<DWORD>(std::min(buf.size() - done, kMaxChunk));
      if (!ReadFile(handle_, buf.data() + done, want, &n, &o)) {
        if (GetLastError() == ERROR_HANDLE_EOF) break;
        throwLastError("read", path_);
      }
      if (n == 0) break;
      done += n;
    }
    return done;
  }

  void WriteAt(std::span<const std::byte> data, std::uint64_t offset) override {
    std::size_t done = 0;
    while (done < data.size()) {
      OVERLAPPED o = at(offset + done);
      DWORD n = 0;
      const DWORD want = static_cast<DWORD>(std::min(data.size() - done, kMaxChunk));
      if (!WriteFile(handle_, data.data() + done, want, &n, &o)) throwLastError("write", path_);
      done += n;
    }
  }

  void Sync() override {
    if (!FlushFileBuffers(handle_)) throwLastError("sync", path_);
  }

  std::uint64_t Size() override {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_, &size)) throwLastError("stat", path_);
    return static_cast<std::uint64_t>(size.QuadPart);
  }

  void Truncate(std::uint64_t size) override {
    FILE_END_OF_FILE_INFO info{};
    info.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFileInformationByHandle(handle_, FileEndOfFileInfo, &info, sizeof(info))) {
      throwLastError("truncate", path_);
    }
  }

  bool TryLock(bool exclusive) override {
    OVERLAPPED o = at(~std::uint64_t{0});
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (LockFileEx(handle_, flags, 0, 1, 0, &o)) return true;
    const DWORD err = GetLastError();
    if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) return false;
    SetLastError(err);
    throwLastError("lock", path_);
  }

  void Unlock() override {
    OVERLAPPED o = at(~std::uint64_t{0});
    if (!UnlockFileEx(handle_, 0, 1, 0, &o)) throwLastError("unlock", path_);
  }

  // Windows, unlike POSIX systems, refuses a read-only mapping longer than
  // the file, so only the part that exists is mapped; the engine reads no
  // page past the end of the file (a writable handle first extends the file
  // to the size it maps).
  std::shared_ptr<const Mapping> Map(std::uint64_t size) override {
    const std::uint64_t length = std::min(size, Size());
    if (length == 0) return std::make_shared<Win32Mapping>(nullptr, nullptr, 0);
    HANDLE section =
        CreateFileMappingW(handle_, nullptr, PAGE_READONLY, static_cast<DWORD>(length >> 32),
                           static_cast<DWORD>(length), nullptr);
    if (section == nullptr) throwLastError("mmap", path_);
    const void* view = MapViewOfFile(section, FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(length));
    if (view == nullptr) {
      const DWORD err = GetLastError();
      CloseHandle(section);
      SetLastError(err);
      throwLastError("mmap", path_);
    }
    return std::make_shared<Win32Mapping>(section, view, static_cast<std::size_t>(length));
  }

  std::uint32_t OsPageSize() const override {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return static_cast<std::uint32_t>(info.dwPageSize);
  }

  bool IsAt(const std::string& path) const override {
    BY_HANDLE_FILE_INFORMATION open_file{};
    if (!GetFileInformationByHandle(handle_, &open_file)) return false;
    // Opened for its attributes only, so that no sharing mode stands in the way.
    HANDLE named = CreateFileW(platform::win32::Widen(path).c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (named == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(named, &info) != 0;
    CloseHandle(named);
    return ok && info.dwVolumeSerialNumber == open_file.dwVolumeSerialNumber &&
           info.nFileIndexHigh == open_file.nFileIndexHigh &&
           info.nFileIndexLow == open_file.nFileIndexLow;
  }

 private:
  HANDLE handle_;
  std::string path_;
};

}  // namespace

// Permission bits have no Windows counterpart; a new file inherits the
// access rules of its folder.
std::unique_ptr<File> OpenPosixFile(const std::string& path, bool read_only, std::uint32_t) {
  // Other processes may open the file (and then find it locked); sharing
  // delete lets a file be replaced or removed while open, as on POSIX.
  HANDLE handle =
      CreateFileW(platform::win32::Widen(path).c_str(),
                  read_only ? GENERIC_READ : (GENERIC_READ | GENERIC_WRITE),
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  read_only ? OPEN_EXISTING : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throwLastError("open", path);
  return std::make_unique<Win32File>(handle, path);
}

}  // namespace pomly::engine
