// Writing recorded sessions out of the store for backups, spreadsheets and
// calendars. The sessions are read one at a time and written in pieces as
// they come, so a history of years is never held whole.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "internal/timeutil/instant.h"
#include "store/db.h"

namespace pomly::exchange {

enum class Format {
  kJSON,  // the stored records exactly as stored, one per line: lossless, import reads it
  kCSV,   // csv.h
  kICS,   // ics.h
};

// The format of a --format value: "json", "csv" or "ics". Throws
// pomly::Error (kInvalid) `unknown export format "x": use json, csv or ics`.
[[nodiscard]] Format ParseFormat(std::string_view name);

// Receives the exported text, in pieces of about 256 KiB.
using Sink = std::function<void(std::string_view piece)>;

// Writes the sessions that db's range scan gives for [start, end] and tags,
// in key order, as format. A record that doesn't decode throws (the store's
// RecordError) when the scan reaches it, after the pieces before it went to
// sink: a caller that must write all or nothing writes to a file it renames
// into place only on success. Sink's errors end the export.
void ExportSessions(store::DB& db, const timeutil::Instant& start, const timeutil::Instant& end,
                    std::span<const std::string> tags, Format format, const Sink& sink);

}  // namespace pomly::exchange
