// The file layer on POSIX systems: pread/pwrite, fdatasync, flock and a
// read-only shared mmap.
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "internal/errors/error.h"
#include "store/engine/file.h"

namespace pomly::engine {

namespace {

// "op path: message", with the system's message starting in lower case.
[[noreturn]] void throwErrno(const char* op, const std::string& path, int err) {
  // The caller passes errno in as err, so the string work here can't change the code that gets
  // reported. ENOENT alone becomes kNotFound: opening a missing file read-only gives "open <path>:
  // no such file or directory" under that code.
  std::string msg = std::strerror(err);
  if (!msg.empty()) msg[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(msg[0])));
  const Code code = err == ENOENT ? Code::kNotFound : Code::kIo;
  throw Error(fmt::format("{} {}: {}", op, path, msg), code);
}

// Owns one mapped range and unmaps it on destruction. Copying is deleted because a second owner
// would unmap the same addresses again. The mapping doesn't need the descriptor, so it may outlive
// the PosixFile that made it.
class PosixMapping final : public Mapping {
 public:
  PosixMapping(void* addr, std::size_t size) : addr_(addr), size_(size) {}
  ~PosixMapping() override { munmap(addr_, size_); }
  PosixMapping(const PosixMapping&) = delete;
  PosixMapping& operator=(const PosixMapping&) = delete;
  [[nodiscard]] std::span<const std::byte> bytes() const override {
    return {static_cast<const std::byte*>(addr_), size_};
  }

 private:
  void* addr_;
  std::size_t size_;
};

class PosixFile final : public File {
 public:
  PosixFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  // Closing the descriptor also drops a flock still held through it.
  ~PosixFile() override { close(fd_); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  std::size_t ReadAt(std::span<std::byte> buf, std::uint64_t offset) override {
    std::size_t done = 0;
    // pread may return less than asked. If 1000 of 4096 bytes arrive, the next call asks for 3096
    // at offset + 1000. Zero means end of file and ends the loop with a short count.
    while (done < buf.size()) {
      const ssize_t n =
          pread(fd_, buf.data() + done, buf.size() - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        throwErrno("read", path_, errno);
      }
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

  void WriteAt(std::span<const std::byte> data, std::uint64_t offset) override {
    std::size_t done = 0;
    // When a later pwrite fails, the bytes of earlier rounds are already in the file, so an error
    // doesn't mean that nothing was written.
    while (done < data.size()) {
      const ssize_t n =
          pwrite(fd_, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        throwErrno("write", path_, errno);
      }
      done += static_cast<std::size_t>(n);
    }
  }

  void Sync() override {
    while (fdatasync(fd_) != 0) {
      if (errno != EINTR) throwErrno("sync", path_, errno);
    }
  }

  std::uint64_t Size() override {
    struct stat st {};
    if (fstat(fd_, &st) != 0) throwErrno("stat", path_, errno);
    return static_cast<std::uint64_t>(st.st_size);
  }

  void Truncate(std::uint64_t size) override {
    while (ftruncate(fd_, static_cast<off_t>(size)) != 0) {
      if (errno != EINTR) throwErrno("truncate", path_, errno);
    }
  }

  bool TryLock(bool exclusive) override {
    for (;;) {
      // LOCK_NB makes a conflict return at once as EWOULDBLOCK, the one failure reported as false;
      // a signal just causes another try.
      if (flock(fd_, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return true;
      if (errno == EWOULDBLOCK) return false;
      if (errno != EINTR) throwErrno("flock", path_, errno);
    }
  }

  void Unlock() override {
    while (flock(fd_, LOCK_UN) != 0) {
      if (errno != EINTR) throwErrno("funlock", path_, errno);
    }
  }

  std::shared_ptr<const Mapping> Map(std::uint64_t size) override {
    // MAP_SHARED is what lets later pwrite calls show through the view. A size of 0 makes mmap
    // fail, so it throws.
    void* addr = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd_, 0);
    if (addr == MAP_FAILED) throwErrno("mmap", path_, errno);
    return std::make_shared<PosixMapping>(addr, size);
  }

  std::uint32_t OsPageSize() const override {
    return static_cast<std::uint32_t>(sysconf(_SC_PAGESIZE));
  }

  bool IsAt(const std::string& path) const override {
    struct stat open_file {};
    struct stat named {};
    if (fstat(fd_, &open_file) != 0 || stat(path.c_str(), &named) != 0) return false;
    // Device and inode together identify a file, so a replacement under the same name compares
    // unequal even if its content is identical.
    return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
  }

 private:
  int fd_;
  std::string path_;
};

}  // namespace

std::unique_ptr<File> OpenPosixFile(const std::string& path, bool read_only, std::uint32_t mode) {
  // O_CLOEXEC keeps the descriptor, and with it the lock, from passing to a program started by
  // exec.
  const int flags = (read_only ? O_RDONLY : (O_RDWR | O_CREAT)) | O_CLOEXEC;
  int fd;
  do {
    fd = open(path.c_str(), flags, static_cast<mode_t>(mode));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throwErrno("open", path, errno);
  return std::make_unique<PosixFile>(fd, path);
}

}  // namespace pomly::engine
