#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "internal/errors/error.h"
#include "internal/platform/file.h"
#include "internal/platform/file_common.h"

namespace pomly::platform {
namespace {

// Closes a descriptor when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int get() const { return fd_; }
  // Closes now and reports whether the close succeeded.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

Error systemError(std::string_view what, const std::string& path, int err) {
  const Code code = err == ENOENT || err == ENOTDIR ? Code::kNotFound : Code::kIo;
  return Errorf(code, "{} {}: {}", what, path, std::strerror(err));
}

// Writes all of bytes to fd.
void writeAll(int fd, std::span<const std::byte> bytes, const std::string& path) {
  const auto* data = reinterpret_cast<const char*>(bytes.data());
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Errorf(Code::kIo, "write {}: {}", path, std::strerror(errno));
    data += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace

std::string ReadRegularFile(const std::string& path, std::size_t max_size, Symlink symlink) {
  // O_NONBLOCK: opening a FIFO without a writer would wait for one.
  int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  if (symlink == Symlink::kRefuse) flags |= O_NOFOLLOW;
  Fd fd(::open(path.c_str(), flags));
  if (fd.get() < 0) {
    const int err = errno;
    if (err == ELOOP && symlink == Symlink::kRefuse) {
      struct stat st {};
      if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) throw detail::IsSymlink(path);
    }
    if (err == ENXIO) throw detail::NotRegular(path);  // a socket
    throw systemError("open", path, err);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) throw systemError("read", path, errno);
  // A folder gives the system's own text, as reading one would.
  if (S_ISDIR(st.st_mode)) throw systemError("read", path, EISDIR);
  if (!S_ISREG(st.st_mode)) throw detail::NotRegular(path);
  if (static_cast<std::uintmax_t>(st.st_size) > max_size) throw detail::TooLarge(path, max_size);
  // Read to the end, not to the size the file had: it may change meanwhile.
  std::string text(std::min<std::size_t>(static_cast<std::size_t>(st.st_size), max_size) + 1, '\0');
  std::size_t used = 0;
  for (;;) {
    if (used == text.size()) {
      if (used > max_size) throw detail::TooLarge(path, max_size);
      text.resize(std::min(text.size() * 2, max_size + 1));
    }
    const ssize_t n = ::read(fd.get(), text.data() + used, text.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw systemError("read", path, errno);
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  text.resize(used);
  return text;
}

void WriteFile(const std::string& path, std::span<const std::byte> bytes, unsigned mode,
               Symlink symlink) {
  int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY;
  if (symlink == Symlink::kRefuse) flags |= O_NOFOLLOW;
  Fd fd(::open(path.c_str(), flags, static_cast<mode_t>(mode)));
  if (fd.get() < 0) throw Errorf(Code::kIo, "open {}: {}", path, std::strerror(errno));
  writeAll(fd.get(), bytes, path);
  if (!fd.Close()) throw Errorf(Code::kIo, "write {}: {}", path, std::strerror(errno));
}

void WriteFileAtomic(const std::string& path, std::span<const std::byte> bytes, unsigned mode) {
  const std::string tmp = detail::TemporaryName(path, static_cast<long>(::getpid()));
  // A leftover of an earlier run of this process id goes first.
  ::unlink(tmp.c_str());
  Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
               static_cast<mode_t>(mode)));
  if (fd.get() < 0) throw Errorf(Code::kIo, "open {}: {}", tmp, std::strerror(errno));
  try {
    writeAll(fd.get(), bytes, tmp);
    // Durable before the rename, so that a crash can't leave path naming an
    // empty file.
    if (::fsync(fd.get()) != 0) throw Errorf(Code::kIo, "write {}: {}", tmp, std::strerror(errno));
    if (!fd.Close()) throw Errorf(Code::kIo, "write {}: {}", tmp, std::strerror(errno));
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
      throw Errorf(Code::kIo, "rename {}: {}", path, std::strerror(errno));
    }
  } catch (...) {
    ::unlink(tmp.c_str());
    throw;
  }
}

}  // namespace pomly::platform
