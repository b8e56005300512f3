// Texts and names shared by file_posix.cc and file_win32.cc.
#pragma once

#include <cstddef>
#include <string>

#include "internal/errors/error.h"

namespace pomly::platform::detail {

// A size limit as people read it: "64 KiB", "1 MiB", or "100 bytes".
[[nodiscard]] std::string SizeText(std::size_t bytes);

// The errors of ReadRegularFile for what it refuses.
[[nodiscard]] Error NotRegular(const std::string& path);
[[nodiscard]] Error IsSymlink(const std::string& path);
[[nodiscard]] Error TooLarge(const std::string& path, std::size_t max_size);

// The temporary file WriteFileAtomic writes before renaming it over path: beside
// it, so that the rename stays within one file system, and named for this
// process, so that two processes never write the same one.
[[nodiscard]] std::string TemporaryName(const std::string& path, long pid);

}  // namespace pomly::platform::detail
