/*
 * Writes go straight to a descriptor on a temporary file, and Commit syncs, closes and renames it,
 * in that order. The state records how far this got: fd is -1 once closed, and tmp is empty once
 * renamed. The destructor relies on both to decide what is left to clean up.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "internal/errors/error.h"
#include "internal/platform/file_common.h"
#include "internal/platform/replacing_file.h"

namespace pomly::platform {

struct ReplacingFile::State {
  std::string path;
  std::string tmp;
  int fd = -1;
};

ReplacingFile::ReplacingFile(const std::string& path, unsigned mode)
    : state_(std::make_unique<State>()) {
  state_->path = path;
  state_->tmp = detail::TemporaryName(path, static_cast<long>(::getpid()));
  ::unlink(state_->tmp.c_str());
  // O_EXCL makes the open fail if the name exists again after the unlink, rather than write into
  // someone else's file or through a link.
  state_->fd = ::open(state_->tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                      static_cast<mode_t>(mode));
  if (state_->fd < 0) {
    throw Errorf(Code::kIo, "open {}: {}", state_->tmp, std::strerror(errno));
  }
}

ReplacingFile::ReplacingFile(ReplacingFile&&) noexcept = default;
ReplacingFile& ReplacingFile::operator=(ReplacingFile&&) noexcept = default;

ReplacingFile::~ReplacingFile() {
  // state_ is null after a move, when the new owner does the cleaning up.
  if (!state_ || state_->tmp.empty()) return;
  if (state_->fd >= 0) ::close(state_->fd);
  ::unlink(state_->tmp.c_str());
}

void ReplacingFile::Write(std::string_view bytes) {
  const char* data = bytes.data();
  size_t left = bytes.size();
  // write may take fewer bytes than asked: if it takes 4 of 10, the next round offers the other 6.
  while (left > 0) {
    const ssize_t n = ::write(state_->fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Errorf(Code::kIo, "write {}: {}", state_->tmp, std::strerror(errno));
    data += n;
    left -= static_cast<size_t>(n);
  }
}

void ReplacingFile::Commit() {
  // Durable before the rename, so that a crash can't leave the path naming a
  // file whose bytes never reached the disk.
  const int fd = state_->fd;
  // Cleared first so that the destructor can't close the same number twice when a step below
  // throws.
  state_->fd = -1;
  const bool synced = ::fsync(fd) == 0;
  // Saved because close may overwrite errno.
  const int sync_err = errno;
  if (::close(fd) != 0 || !synced) {
    throw Errorf(Code::kIo, "write {}: {}", state_->path, std::strerror(synced ? errno : sync_err));
  }
  if (::rename(state_->tmp.c_str(), state_->path.c_str()) != 0) {
    throw Errorf(Code::kIo, "rename {}: {}", state_->path, std::strerror(errno));
  }
  state_->tmp.clear();
}

}  // namespace pomly::platform
