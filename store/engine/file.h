// The engine's file layer: the few operating-system calls the engine makes on
// its database file, behind an interface so tests can inject write and sync
// faults. OpenPosixFile is the real implementation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace pomly::engine {

// A read-only view of the first size() bytes of a file. Bytes written to the
// file later through File::WriteAt are visible through every live mapping.
// The view stays valid until the last reference to the Mapping is dropped.
class Mapping {
 public:
  virtual ~Mapping() = default;
  [[nodiscard]] virtual std::span<const std::byte> bytes() const = 0;
};

// One open database file. Every method throws pomly::Error (code kIo, the
// operating system's message) on failure unless stated otherwise. Methods may
// be called from several threads, but the engine never calls WriteAt, Sync or
// Truncate concurrently with each other.
class File {
 public:
  virtual ~File() = default;

  // Reads up to buf.size() bytes at offset; returns the count read, which is
  // smaller only at the end of the file.
  [[nodiscard]] virtual std::size_t ReadAt(std::span<std::byte> buf, std::uint64_t offset) = 0;
  // Writes all of data at offset (looping over short writes).
  virtual void WriteAt(std::span<const std::byte> data, std::uint64_t offset) = 0;
  // Makes every completed write durable (fdatasync).
  virtual void Sync() = 0;
  [[nodiscard]] virtual std::uint64_t Size() = 0;
  // Extends (with zeros) or cuts the file to size bytes.
  virtual void Truncate(std::uint64_t size) = 0;
  // Tries once to take the whole-file lock, shared or exclusive; returns false
  // when another open file holds a conflicting lock. Locks belong to this open
  // file, so two Files on one path exclude each other even in one process.
  [[nodiscard]] virtual bool TryLock(bool exclusive) = 0;
  virtual void Unlock() = 0;
  // Maps the first size bytes read-only and shared; size may exceed the file
  // (pages past its end must not be read).
  [[nodiscard]] virtual std::shared_ptr<const Mapping> Map(std::uint64_t size) = 0;
  // The operating system's memory page size: the page size of new files.
  [[nodiscard]] virtual std::uint32_t OsPageSize() const = 0;
  // Whether path names this open file now: false when another file has taken
  // its name (a sync tool that replaces files by rename) or nothing is there.
  // Throws nothing. Files that can't tell say true.
  [[nodiscard]] virtual bool IsAt(const std::string& path) const {
    (void)path;
    return true;
  }
};

// Opens path for reading, or for reading and writing, creating it with mode
// when it is missing (only when writable). Throws pomly::Error (kIo, or
// kNotFound for a missing read-only file) on failure.
[[nodiscard]] std::unique_ptr<File> OpenPosixFile(const std::string& path, bool read_only,
                                                  std::uint32_t mode);

}  // namespace pomly::engine
