/*
 * Finds embedded files by binary search in a table sorted by path, and lists its paths in that
 * same order.
 */
#include "internal/static/static_files.h"

#include <algorithm>

#include "internal/static/embedded_table.h"

namespace pomly::static_files {

std::optional<std::span<const std::byte>> Read(std::string_view path) {
  const EmbeddedFile* begin = kEmbedded;
  const auto* end = begin + kEmbeddedCount;
  // The generated table is sorted by path.
  const auto* it = std::lower_bound(
      begin, end, path, [](const EmbeddedFile& f, std::string_view p) { return f.path < p; });
  // lower_bound gives the first path not below the one asked for, so "files" can land on
  // "files/bell.ogg"; only an exact match counts.
  if (it == end || it->path != path) return std::nullopt;
  return std::span<const std::byte>(reinterpret_cast<const std::byte*>(it->begin), it->size);
}

std::vector<std::string_view> List() {
  std::vector<std::string_view> out;
  out.reserve(kEmbeddedCount);
  for (std::size_t i = 0; i < kEmbeddedCount; ++i) out.push_back(kEmbedded[i].path);
  return out;
}

}  // namespace pomly::static_files
