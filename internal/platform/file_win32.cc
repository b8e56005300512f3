// Whole small files on Windows, with the wide Win32 calls.
#include <windows.h>

#include <algorithm>
#include <string>

#include "internal/errors/error.h"
#include "internal/platform/file.h"
#include "internal/platform/file_common.h"
#include "internal/platform/win32.h"

namespace pomly::platform {
namespace {

// Lets other processes read, write, rename or delete the file while it is open here; their opens
// would otherwise fail with a sharing violation.
constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Closes a handle when it goes out of scope.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  [[nodiscard]] HANDLE get() const { return h_; }
  [[nodiscard]] bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  // Closes now and reports whether the close succeeded.
  bool Close() {
    const HANDLE h = h_;
    // Cleared before the close, so that the destructor can't close the same handle again, even
    // when CloseHandle fails.
    h_ = INVALID_HANDLE_VALUE;
    return CloseHandle(h) != 0;
  }

 private:
  HANDLE h_;
};

Error systemError(std::string_view what, const std::string& path, DWORD err) {
  return Errorf(win32::ErrorCode(err), "{} {}: {}", what, path, win32::ErrorText(err));
}

// A mode without the owner's write bit makes a read-only file; the other
// bits have no Windows counterpart.
DWORD attributesFor(unsigned mode) {
  // For example, 0644 & 0200 is nonzero and gives a normal file, while 0444 gives a read-only one.
  return (mode & 0200) != 0 ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

void writeAll(HANDLE file, std::span<const std::byte> bytes, const std::string& path) {
  const auto* data = reinterpret_cast<const char*>(bytes.data());
  std::size_t left = bytes.size();
  while (left > 0) {
    // The count parameter is a 32-bit DWORD. Without the cap, exactly 4 GiB left would be cast to
    // 0 and the loop would never advance; with it, 3 GiB goes out in pieces of at most 1 GiB.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file, data, chunk, &written, nullptr)) {
      throw Errorf(Code::kIo, "write {}: {}", path, win32::ErrorText(GetLastError()));
    }
    data += written;
    left -= written;
  }
}

}  // namespace

// The checks query the open handle rather than the path, so they describe the very file that is
// then read. The reported size only rejects early and picks the first buffer; the loop enforces
// max_size again on the bytes that arrive.
std::string ReadRegularFile(const std::string& path, std::size_t max_size, Symlink symlink) {
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  // Opens a link itself rather than what it names.
  if (symlink == Symlink::kRefuse) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  Handle file(CreateFileW(win32::Widen(path).c_str(), GENERIC_READ, kShare, nullptr, OPEN_EXISTING,
                          flags, nullptr));
  if (!file.valid()) throw systemError("open", path, GetLastError());
  if (GetFileType(file.get()) != FILE_TYPE_DISK) throw detail::NotRegular(path);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.get(), &info)) {
    throw systemError("read", path, GetLastError());
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && symlink == Symlink::kRefuse) {
    throw detail::IsSymlink(path);
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) throw detail::NotRegular(path);
  const std::uint64_t size =
      (std::uint64_t{info.nFileSizeHigh} << 32) | std::uint64_t{info.nFileSizeLow};
  if (size > max_size) throw detail::TooLarge(path, max_size);
  // The spare byte lets a file of unchanged size reach its end without growing the buffer: with
  // 100 bytes the buffer holds 101, the first read can fill 100 and the next returns 0.
  std::string text(static_cast<std::size_t>(size) + 1, '\0');
  std::size_t used = 0;
  for (;;) {
    if (used == text.size()) {
      // A full buffer larger than max_size means at least one byte too many arrived, as when the
      // file grew after the size check. Otherwise the buffer doubles, but to no more than max_size
      // + 1, just enough to detect the excess.
      if (used > max_size) throw detail::TooLarge(path, max_size);
      text.resize(std::min(text.size() * 2, max_size + 1));
    }
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(text.size() - used, 1u << 30));
    if (!ReadFile(file.get(), text.data() + used, want, &n, nullptr)) {
      throw systemError("read", path, GetLastError());
    }
    if (n == 0) break;
    used += n;
  }
  text.resize(used);
  return text;
}

void WriteFile(const std::string& path, std::span<const std::byte> bytes, unsigned mode,
               Symlink symlink) {
  DWORD flags = attributesFor(mode);
  if (symlink == Symlink::kRefuse) {
    const DWORD attributes = GetFileAttributesW(win32::Widen(path).c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the reparse bit included, so it is ruled out
    // first; otherwise a file that doesn't exist yet would be taken for a link.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      throw Errorf(Code::kIo, "open {}: {}", path, "is a symbolic link");
    }
    flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  }
  // CREATE_ALWAYS empties an existing file before the first byte is written, so a later failure
  // leaves it incomplete. WriteFileAtomic avoids that.
  Handle file(CreateFileW(win32::Widen(path).c_str(), GENERIC_WRITE, kShare, nullptr, CREATE_ALWAYS,
                          flags, nullptr));
  if (!file.valid()) {
    throw Errorf(Code::kIo, "open {}: {}", path, win32::ErrorText(GetLastError()));
  }
  writeAll(file.get(), bytes, path);
  // Closed explicitly because the destructor drops the result of the close.
  if (!file.Close()) {
    throw Errorf(Code::kIo, "write {}: {}", path, win32::ErrorText(GetLastError()));
  }
}

void WriteFileAtomic(const std::string& path, std::span<const std::byte> bytes, unsigned mode) {
  const std::string tmp = detail::TemporaryName(path, static_cast<long>(GetCurrentProcessId()));
  const std::wstring wtmp = win32::Widen(tmp);
  // Clears a leftover of the same name, which would make CREATE_NEW fail. The result is ignored,
  // since usually there is nothing to delete.
  DeleteFileW(wtmp.c_str());
  Handle file(CreateFileW(wtmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributesFor(mode),
                          nullptr));
  if (!file.valid()) {
    throw Errorf(Code::kIo, "open {}: {}", tmp, win32::ErrorText(GetLastError()));
  }
  try {
    writeAll(file.get(), bytes, tmp);
    // The data is flushed before the rename puts it under the final name. The close must also come
    // first, because the handle shares nothing and would block the move. If the flush fails, Close
    // is skipped and the handler below does it.
    if (!FlushFileBuffers(file.get()) || !file.Close()) {
      throw Errorf(Code::kIo, "write {}: {}", tmp, win32::ErrorText(GetLastError()));
    }
    if (!MoveFileExW(wtmp.c_str(), win32::Widen(path).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      throw Errorf(Code::kIo, "rename {}: {}", path, win32::ErrorText(GetLastError()));
    }
  } catch (...) {
    // The temporary file can't be deleted while this unshared handle is open. After a failed move
    // the handle is already closed, hence the test.
    if (file.valid()) file.Close();
    DeleteFileW(wtmp.c_str());
    throw;
  }
}

}  // namespace pomly::platform
