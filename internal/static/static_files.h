// Files built into the program: the sounds and the notification icon under
// files/, and the statistics page under web/. The bytes are linked into the
// executable at build time, so nothing is read from the source tree at run time.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace pomly::static_files {

// The bytes of the embedded file at path (relative to internal/static, with "/"
// separators, e.g. "files/bell.ogg"), or nullopt when there is no such file.
// The bytes live as long as the process.
[[nodiscard]] std::optional<std::span<const std::byte>> Read(std::string_view path);

// Every embedded path, in byte order.
[[nodiscard]] std::vector<std::string_view> List();

}  // namespace pomly::static_files
