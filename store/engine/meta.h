// The meta page: which tree, freelist and high-water mark a commit left
// behind. Two copies (pages 0 and 1) alternate so that a torn write of one
// leaves the other intact.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "store/engine/errors.h"
#include "store/engine/format.h"

namespace pomly::engine {

struct Meta {
  std::uint32_t magic = kMagic;
  std::uint32_t version = kFormatVersion;
  std::uint32_t page_size = 0;
  std::uint32_t flags = 0;
  PageId root = 0;
  std::uint64_t root_sequence = 0;
  PageId freelist = kNoFreelist;
  PageId high_water = 0;
  std::uint64_t txid = 0;
  std::uint64_t checksum = 0;
};

// Reads the meta fields of a page image holding at least kMetaEnd bytes.
[[nodiscard]] Meta DecodeMeta(const std::byte* page);

// Checks magic, version and checksum, in that order; returns the error of the
// first check that fails, or nothing for a valid meta.
[[nodiscard]] std::optional<ErrorText> ValidateMeta(const std::byte* page);

// Writes the header and meta body (with a fresh checksum) into a zeroed page
// image of at least kMetaEnd bytes. The page id is txid % 2.
void EncodeMetaPage(const Meta& meta, std::byte* page);

}  // namespace pomly::engine
