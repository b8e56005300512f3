/*
 * Converts a meta record between its struct form and its page bytes, and judges whether such bytes
 * are valid. Decoding and validation each read the raw page, so neither depends on the other
 * having run.
 */
#include "store/engine/meta.h"

namespace pomly::engine {

// Takes the fields as they stand, so damaged bytes yield a damaged Meta without an error.
Meta DecodeMeta(const std::byte* page) {
  Meta m;
  m.magic = LoadU32(page + kMetaMagicOffset);
  m.version = LoadU32(page + kMetaVersionOffset);
  m.page_size = LoadU32(page + kMetaPageSizeOffset);
  m.flags = LoadU32(page + kMetaFlagsOffset);
  m.root = LoadU64(page + kMetaRootOffset);
  m.root_sequence = LoadU64(page + kMetaRootSequenceOffset);
  m.freelist = LoadU64(page + kMetaFreelistOffset);
  m.high_water = LoadU64(page + kMetaHighWaterOffset);
  m.txid = LoadU64(page + kMetaTxIdOffset);
  m.checksum = LoadU64(page + kMetaChecksumOffset);
  return m;
}

std::optional<ErrorText> ValidateMeta(const std::byte* page) {
  if (LoadU32(page + kMetaMagicOffset) != kMagic) return kErrInvalid;
  // Tested before the checksum, so another format version is reported as such even if its checksum
  // also fails.
  if (LoadU32(page + kMetaVersionOffset) != kFormatVersion) return kErrVersionMismatch;
  if (LoadU64(page + kMetaChecksumOffset) !=
      Fnv1a64(page + kMetaMagicOffset, kMetaChecksummedSize)) {
    return kErrChecksum;
  }
  return std::nullopt;
}

void EncodeMetaPage(const Meta& meta, std::byte* page) {
  // Consecutive txids alternate: 7 gives page 1, 8 gives page 0.
  StoreU64(page + kPageIdOffset, meta.txid % 2);
  StoreU16(page + kPageFlagsOffset, kMetaPage);
  StoreU16(page + kPageCountOffset, 0);
  StoreU32(page + kPageOverflowOffset, 0);
  StoreU32(page + kMetaMagicOffset, meta.magic);
  StoreU32(page + kMetaVersionOffset, meta.version);
  StoreU32(page + kMetaPageSizeOffset, meta.page_size);
  StoreU32(page + kMetaFlagsOffset, meta.flags);
  StoreU64(page + kMetaRootOffset, meta.root);
  StoreU64(page + kMetaRootSequenceOffset, meta.root_sequence);
  StoreU64(page + kMetaFreelistOffset, meta.freelist);
  StoreU64(page + kMetaHighWaterOffset, meta.high_water);
  StoreU64(page + kMetaTxIdOffset, meta.txid);
  // Comes last because it hashes the bytes stored above; meta.checksum is ignored.
  StoreU64(page + kMetaChecksumOffset, Fnv1a64(page + kMetaMagicOffset, kMetaChecksummedSize));
}

}  // namespace pomly::engine
