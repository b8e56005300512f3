/*
 * Pieces are written through a handle to a temporary file, which Commit flushes, closes and moves
 * over the target. An invalid handle in the state means it is already closed, and an empty tmp
 * means the move succeeded, which leaves the destructor nothing to do.
 */
#include <windows.h>

#include "internal/errors/error.h"
#include "internal/platform/file_common.h"
#include "internal/platform/replacing_file.h"
#include "internal/platform/win32.h"

namespace pomly::platform {

struct ReplacingFile::State {
  std::string path;
  std::string tmp;
  HANDLE file = INVALID_HANDLE_VALUE;
};

ReplacingFile::ReplacingFile(const std::string& path, unsigned mode)
    : state_(std::make_unique<State>()) {
  state_->path = path;
  state_->tmp = detail::TemporaryName(path, static_cast<long>(GetCurrentProcessId()));
  const std::wstring wtmp = win32::Widen(state_->tmp);
  // The result is ignored because usually there is nothing to delete. A leftover that can't be
  // removed makes CREATE_NEW fail below.
  DeleteFileW(wtmp.c_str());
  // Windows has no owner-only bits: a file without write permission for the
  // owner is made read-only, as elsewhere in this layer.
  const DWORD attributes = (mode & 0200) != 0 ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
  state_->file =
      CreateFileW(wtmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
  if (state_->file == INVALID_HANDLE_VALUE) {
    throw Errorf(Code::kIo, "open {}: {}", state_->tmp, win32::ErrorText(GetLastError()));
  }
}

ReplacingFile::ReplacingFile(ReplacingFile&&) noexcept = default;
ReplacingFile& ReplacingFile::operator=(ReplacingFile&&) noexcept = default;

ReplacingFile::~ReplacingFile() {
  if (!state_ || state_->tmp.empty()) return;
  if (state_->file != INVALID_HANDLE_VALUE) CloseHandle(state_->file);
  DeleteFileW(win32::Widen(state_->tmp).c_str());
}

void ReplacingFile::Write(std::string_view bytes) {
  const char* data = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    // WriteFile takes a 32-bit count, so large input goes in pieces of at most 1 GiB: 2.5 GiB
    // takes rounds of 1, 1 and 0.5.
    const DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    DWORD done = 0;
    if (!WriteFile(state_->file, data, chunk, &done, nullptr)) {
      throw Errorf(Code::kIo, "write {}: {}", state_->tmp, win32::ErrorText(GetLastError()));
    }
    data += done;
    left -= done;
  }
}

void ReplacingFile::Commit() {
  const HANDLE file = state_->file;
  // Marked closed first, so the destructor won't close the handle again if a step below throws.
  state_->file = INVALID_HANDLE_VALUE;
  const bool flushed = FlushFileBuffers(file) != 0;
  // CloseHandle comes first in the condition so that it runs even when the flush failed.
  if (!CloseHandle(file) || !flushed) {
    throw Errorf(Code::kIo, "write {}: {}", state_->path, win32::ErrorText(GetLastError()));
  }
  // The handle must be closed by now: it was opened without sharing, which would block the move.
  // Without MOVEFILE_REPLACE_EXISTING an existing target would be an error.
  if (!MoveFileExW(win32::Widen(state_->tmp).c_str(), win32::Widen(state_->path).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    throw Errorf(Code::kIo, "rename {}: {}", state_->path, win32::ErrorText(GetLastError()));
  }
  state_->tmp.clear();
}

}  // namespace pomly::platform
