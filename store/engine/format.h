// The database file's byte layout: every offset and size the engine reads or
// writes, with little-endian load/store helpers. Pages are read through these
// helpers only, never by casting bytes onto structs.
//
// A file is a sequence of fixed-size pages; page N starts at N * page size.
// Every page starts with a 16-byte header:
//
//   offset  width  field
//   0       u64    page id (the page's own number)
//   8       u16    flags: exactly one page kind below
//   10      u16    count: elements (branch, leaf) or free ids (freelist)
//   12      u32    overflow: further pages this page's content runs into
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace pomly::engine {

using PageId = std::uint64_t;

// --- Page header ---
inline constexpr std::size_t kPageIdOffset = 0;
inline constexpr std::size_t kPageFlagsOffset = 8;
inline constexpr std::size_t kPageCountOffset = 10;
inline constexpr std::size_t kPageOverflowOffset = 12;
inline constexpr std::size_t kPageHeaderSize = 16;
static_assert(kPageOverflowOffset + 4 == kPageHeaderSize);

// --- Page kinds (the flags field) ---
inline constexpr std::uint16_t kBranchPage = 0x01;
inline constexpr std::uint16_t kLeafPage = 0x02;
inline constexpr std::uint16_t kMetaPage = 0x04;
inline constexpr std::uint16_t kFreelistPage = 0x10;

// --- Meta page body (pages 0 and 1), offsets within the page ---
//   16  u32  magic
//   20  u32  version
//   24  u32  page size
//   28  u32  flags (unused, 0)
//   32  u64  root page of the top-level bucket
//   40  u64  top-level bucket's sequence
//   48  u64  freelist page, or kNoFreelist
//   56  u64  high-water mark: one past the highest page id in use
//   64  u64  transaction id
//   72  u64  checksum: FNV-1a 64 of bytes 16..71
inline constexpr std::size_t kMetaMagicOffset = 16;
inline constexpr std::size_t kMetaVersionOffset = 20;
inline constexpr std::size_t kMetaPageSizeOffset = 24;
inline constexpr std::size_t kMetaFlagsOffset = 28;
inline constexpr std::size_t kMetaRootOffset = 32;
inline constexpr std::size_t kMetaRootSequenceOffset = 40;
inline constexpr std::size_t kMetaFreelistOffset = 48;
inline constexpr std::size_t kMetaHighWaterOffset = 56;
inline constexpr std::size_t kMetaTxIdOffset = 64;
inline constexpr std::size_t kMetaChecksumOffset = 72;
inline constexpr std::size_t kMetaEnd = 80;
// The checksum covers magic up to and including the transaction id.
inline constexpr std::size_t kMetaChecksummedSize = kMetaChecksumOffset - kMetaMagicOffset;
static_assert(kMetaMagicOffset == kPageHeaderSize);
static_assert(kMetaChecksummedSize == 56);
static_assert(kMetaEnd - kPageHeaderSize == 64);

inline constexpr std::uint32_t kMagic = 0xED0CDAED;
inline constexpr std::uint32_t kFormatVersion = 2;
inline constexpr PageId kNoFreelist = 0xFFFFFFFFFFFFFFFF;

// --- Freelist page: u64 ids ascending from offset 16; with 0xFFFF or more
// ids the count field holds kFreelistCountOverflow, the u64 at offset 16 the
// real number and the ids start at offset 24. ---
inline constexpr std::uint16_t kFreelistCountOverflow = 0xFFFF;
inline constexpr std::size_t kFreelistIdsOffset = kPageHeaderSize;
inline constexpr std::size_t kFreelistIdSize = 8;

// --- Branch element (16 bytes each, from offset 16) ---
//   0  u32  position: bytes from the element's start to its key
//   4  u32  key size
//   8  u64  child page id
inline constexpr std::size_t kBranchElementSize = 16;
inline constexpr std::size_t kBranchPosOffset = 0;
inline constexpr std::size_t kBranchKeySizeOffset = 4;
inline constexpr std::size_t kBranchChildOffset = 8;
static_assert(kBranchChildOffset + 8 == kBranchElementSize);

// --- Leaf element (16 bytes each, from offset 16); the value follows the key ---
//   0   u32  flags: kBucketLeafFlag for a nested bucket
//   4   u32  position: bytes from the element's start to its key
//   8   u32  key size
//   12  u32  value size
inline constexpr std::size_t kLeafElementSize = 16;
inline constexpr std::size_t kLeafFlagsOffset = 0;
inline constexpr std::size_t kLeafPosOffset = 4;
inline constexpr std::size_t kLeafKeySizeOffset = 8;
inline constexpr std::size_t kLeafValueSizeOffset = 12;
static_assert(kLeafValueSizeOffset + 4 == kLeafElementSize);
inline constexpr std::uint32_t kBucketLeafFlag = 0x01;

// --- Nested bucket value: a 16-byte header, then (root 0: inline) a leaf
// page image with page id 0 ---
//   0  u64  root page id, 0 for an inline bucket
//   8  u64  sequence
inline constexpr std::size_t kBucketRootOffset = 0;
inline constexpr std::size_t kBucketSequenceOffset = 8;
inline constexpr std::size_t kBucketHeaderSize = 16;
inline constexpr std::size_t kEmptyInlineBucketSize = kBucketHeaderSize + kPageHeaderSize;
static_assert(kEmptyInlineBucketSize == 32);

// --- Limits ---
inline constexpr std::size_t kMaxPageElements = 65534;
inline constexpr std::uint64_t kMaxMapSize = 0xFFFFFFFFFFFF;
inline constexpr std::uint64_t kMinMapSize = std::uint64_t{1} << 15;
inline constexpr std::uint64_t kMapStepThreshold = std::uint64_t{1} << 30;
inline constexpr std::uint32_t kMinPageSize = 512;
inline constexpr std::uint32_t kMaxPageSize = std::uint32_t{1} << 26;
// Largest single write the commit issues.
inline constexpr std::size_t kMaxWriteSize = 2147483646;

// --- Little-endian helpers (unaligned access is fine: they copy bytes) ---
template <typename T>
[[nodiscard]] inline T byteswap(T v) {
  if constexpr (sizeof(T) == 2) return static_cast<T>(__builtin_bswap16(v));
  if constexpr (sizeof(T) == 4) return static_cast<T>(__builtin_bswap32(v));
  if constexpr (sizeof(T) == 8) return static_cast<T>(__builtin_bswap64(v));
}
template <typename T>
[[nodiscard]] inline T Load(const std::byte* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  if constexpr (std::endian::native == std::endian::big) v = byteswap(v);
  return v;
}
template <typename T>
inline void Store(std::byte* p, T v) {
  if constexpr (std::endian::native == std::endian::big) v = byteswap(v);
  std::memcpy(p, &v, sizeof(T));
}
[[nodiscard]] inline std::uint16_t LoadU16(const std::byte* p) { return Load<std::uint16_t>(p); }
[[nodiscard]] inline std::uint32_t LoadU32(const std::byte* p) { return Load<std::uint32_t>(p); }
[[nodiscard]] inline std::uint64_t LoadU64(const std::byte* p) { return Load<std::uint64_t>(p); }
inline void StoreU16(std::byte* p, std::uint16_t v) { Store(p, v); }
inline void StoreU32(std::byte* p, std::uint32_t v) { Store(p, v); }
inline void StoreU64(std::byte* p, std::uint64_t v) { Store(p, v); }

// 64-bit FNV-1a, the meta checksum.
[[nodiscard]] inline std::uint64_t Fnv1a64(const std::byte* p, std::size_t n) {
  std::uint64_t h = 0xcbf29ce484222325;
  for (std::size_t i = 0; i < n; ++i) {
    h ^= static_cast<std::uint8_t>(p[i]);
    h *= 0x100000001b3;
  }
  return h;
}

// The page kind as error messages print it: "branch", "leaf", "meta",
// "freelist", or "unknown<xx>".
[[nodiscard]] std::string PageKindName(std::uint16_t flags);

// Bytes a page's content needs: header, element array and data area.
[[nodiscard]] inline std::size_t LeafElementBytes(std::size_t key, std::size_t value) {
  return kLeafElementSize + key + value;
}
[[nodiscard]] inline std::size_t BranchElementBytes(std::size_t key) {
  return kBranchElementSize + key;
}

}  // namespace pomly::engine
