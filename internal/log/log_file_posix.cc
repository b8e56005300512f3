#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "internal/errors/error.h"
#include "internal/log/log_file.h"

namespace pomly::log {

namespace {

Error ioError(std::string_view what, const std::filesystem::path& path, int err) {
  return Errorf(Code::kIo, "{} {}: {}", what, path.string(), std::strerror(err));
}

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
  // Never through a link at the log's name: it would send the records to
  // another of the user's files.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) throw ioError("open", path, errno);
  return LogFile(fd);
}

LogFile LogFile::Create(const std::filesystem::path& path, unsigned perms) {
  auto mode = static_cast<mode_t>(perms & 07777);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) throw ioError("open", path, errno);
  // The mask may have taken bits away; the file is meant to carry exactly these.
  if (::fchmod(fd, mode) != 0) {
    int err = errno;
    ::close(fd);
    throw ioError("chmod", path, err);
  }
  return LogFile(fd);
}

void LogFile::Write(std::string_view data, int64_t* written) {
  while (!data.empty()) {
    ssize_t n = ::write(fd_, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Errorf(Code::kIo, "write log file: {}", std::strerror(errno));
    }
    *written += n;
    data.remove_prefix(static_cast<size_t>(n));
  }
}

void LogFile::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace pomly::log
