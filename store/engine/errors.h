// Every error text the engine can produce, with the code callers test, in one
// place. Texts other layers match on (the store turns "timeout" into its
// "already running" message) must not change.
#pragma once

#include <string_view>

#include "internal/errors/error.h"

namespace pomly::engine {

// A text together with the broad code it is thrown under.
struct ErrorText {
  std::string_view text;
  Code code;
};

// Opening and validating a file.
inline constexpr ErrorText kErrInvalid{"invalid database", Code::kCorrupt};
inline constexpr ErrorText kErrVersionMismatch{"version mismatch", Code::kCorrupt};
inline constexpr ErrorText kErrChecksum{"checksum error", Code::kCorrupt};
inline constexpr ErrorText kErrFileTooSmall{"file size too small", Code::kCorrupt};
inline constexpr ErrorText kErrTimeout{"timeout", Code::kTimeout};
inline constexpr ErrorText kErrMmapTooLarge{"mmap too large", Code::kIo};
inline constexpr ErrorText kErrPageSize{"invalid page size", Code::kInvalid};

// Handles and transactions.
inline constexpr ErrorText kErrDatabaseNotOpen{"database not open", Code::kNotOpen};
inline constexpr ErrorText kErrDatabaseReadOnly{"database is in read-only mode", Code::kReadOnly};
inline constexpr ErrorText kErrTxClosed{"tx closed", Code::kTxClosed};
inline constexpr ErrorText kErrTxNotWritable{"tx not writable", Code::kReadOnly};
inline constexpr ErrorText kErrTxManaged{"managed tx commit not allowed", Code::kInvalid};

// Buckets and keys.
inline constexpr ErrorText kErrBucketNameRequired{"bucket name required", Code::kInvalid};
inline constexpr ErrorText kErrBucketExists{"bucket already exists", Code::kExists};
inline constexpr ErrorText kErrBucketNotFound{"bucket not found", Code::kNotFound};
inline constexpr ErrorText kErrKeyRequired{"key required", Code::kInvalid};
inline constexpr ErrorText kErrKeyTooLarge{"key too large", Code::kInvalid};
inline constexpr ErrorText kErrValueTooLarge{"value too large", Code::kInvalid};
inline constexpr ErrorText kErrIncompatibleValue{"incompatible value", Code::kInvalid};

// Damaged files: formats whose arguments name the offending page. The page
// kind is printed with PageKindName (format.h).
inline constexpr std::string_view kFmtInvalidFreelistPage =
    "invalid freelist page: {}, page type is {}";
inline constexpr std::string_view kFmtInvalidPageType = "invalid page type: {}: {:x}";
inline constexpr std::string_view kFmtPageOutOfRange = "page {} out of range (high-water mark {})";
inline constexpr std::string_view kFmtPageBeyondFile = "page {} lies beyond the end of the file";
inline constexpr std::string_view kFmtBadPageLayout = "page {} is malformed: {}";
inline constexpr std::string_view kFmtPageCycle = "page {} is reachable more than once";
inline constexpr std::string_view kFmtBadBucketValue = "bucket {:?} has a malformed header";
// A bucket kept inside its parent's page (an inline bucket) whose content is
// damaged; the second argument says how.
inline constexpr std::string_view kFmtBadInlineBucket = "bucket {:?} is malformed: {}";
inline constexpr std::string_view kFmtTreeTooDeep = "bucket tree deeper than {} levels";

// A free list that names a page the tree still uses: a writer that took it
// would overwrite live data, so the first allocation of a handle refuses.
inline constexpr std::string_view kFmtFreePageInUse =
    "database file is damaged: its list of free pages includes page {}, which is still in use; "
    "nothing was written";

// A file shorter than the pages its current meta describes: it was cut short
// (a torn meta write fails its checksum instead), so its last commit can't be
// read. Refused at open and by every transaction, before anything is written.
inline constexpr std::string_view kFmtFileCutShort =
    "database file is damaged: it is {} bytes long, but its last commit uses {} pages of {} "
    "bytes; nothing was written";
// A current meta whose checksum holds but which names a page its tree can't
// have; the last argument says why ("is a meta page", "lies at or above ...").
inline constexpr std::string_view kFmtMetaNamesBadPage =
    "database file is damaged: its current meta names page {} as its {} page, which {}; nothing "
    "was written";

// Consistency check (Tx::Check) findings.
inline constexpr std::string_view kFmtFreeAndReachable = "page {} is both free and reachable";
inline constexpr std::string_view kFmtUnaccounted = "page {} is neither free nor reachable";
inline constexpr std::string_view kFmtKeyOrder = "page {} has keys out of order";
inline constexpr std::string_view kFmtTooDeep = "buckets nested deeper than {} levels";

// Commit-time guard: a meta that would point at or past its high-water mark.
inline constexpr std::string_view kFmtBadMetaWrite =
    "internal error: meta names page {} at or above high-water mark {}";

// Throws the error named by e. Kept out of line: checks on hot paths call it.
[[noreturn, gnu::noinline, gnu::cold]] inline void Throw(const ErrorText& e) {
  throw Error(std::string(e.text), e.code);
}

// Throws a kCorrupt error with a formatted text.
template <typename... Args>
[[noreturn]] void ThrowCorrupt(fmt::format_string<Args...> format, Args&&... args) {
  throw Error(fmt::format(format, std::forward<Args>(args)...), Code::kCorrupt);
}

}  // namespace pomly::engine
