// The parts of the whole-file helpers that both systems share.
#include <fmt/format.h>

#include "internal/errors/error.h"
#include "internal/platform/file_common.h"

namespace pomly::platform::detail {

// Picks the largest unit that divides the size exactly, so nothing is rounded: 65536 gives "64
// KiB", but 1536 stays "1536 bytes". Zero would divide by both units, so it is excluded and reads
// "0 bytes".
std::string SizeText(std::size_t bytes) {
  if (bytes != 0 && bytes % (std::size_t{1} << 20) == 0) return fmt::format("{} MiB", bytes >> 20);
  if (bytes != 0 && bytes % 1024 == 0) return fmt::format("{} KiB", bytes >> 10);
  return fmt::format("{} bytes", bytes);
}

Error NotRegular(const std::string& path) {
  return Errorf(Code::kInvalid, "{} is not a regular file", path);
}

Error IsSymlink(const std::string& path) {
  return Errorf(Code::kInvalid, "{} is a symbolic link", path);
}

Error TooLarge(const std::string& path, std::size_t max_size) {
  return Errorf(Code::kInvalid, "{} is larger than {}", path, SizeText(max_size));
}

// The suffix follows the whole path, keeping its folder: "d/f" in process 42 gives "d/f.tmp-42".
std::string TemporaryName(const std::string& path, long pid) {
  return fmt::format("{}.tmp-{}", path, pid);
}

}  // namespace pomly::platform::detail
