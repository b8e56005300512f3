// Reading the sessions to import: from pomly's own exports (export's JSON
// lines, or list --json's array), from another pomly database file, and from
// Timewarrior's export. Every reader checks all of its input before it
// returns, so a bad line stops the import before anything is written, and its
// error names the input and the line (or the record's key).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/models/session.h"

namespace pomly::exchange {

// One session to import and where it came from.
struct Incoming {
  models::Session session;
  std::string record;  // the session as the store writes it (EncodeSession)
  std::string origin;  // "<input>:<line>", or "<input>: record <key>" for a database
};

// The sessions of a pomly JSON text called name (a file name, or "standard
// input"): one stored record per line (blank lines skipped), or one JSON
// array of them, or null. Records are read as the store reads them (any
// member order, unknown members ignored). Throws pomly::Error (kCorrupt)
// "<name>:<line>: <why>" for a line or array element that isn't a session
// with a start time.
[[nodiscard]] std::vector<Incoming> ReadPomlyText(std::string_view text, std::string_view name);

// The intervals of a Timewarrior export (a JSON array of objects with
// "start", "end" and "tags"; times such as 20240310T080000Z) called name, each
// as a completed work session of its own length: the interval's tags (none
// gives no tag list), one stretch, in the local zone. An interval without an
// end is still being tracked: it is left out and its line added to open.
// Throws pomly::Error (kCorrupt) "<name>:<line>: <why>".
[[nodiscard]] std::vector<Incoming> ReadTimewarriorText(std::string_view text,
                                                        std::string_view name,
                                                        std::vector<std::string>& open);

// The sessions of the database file at path, read without changing it
// (store::ForEachSessionInFile). Throws what that throws.
[[nodiscard]] std::vector<Incoming> ReadDatabaseFile(const std::string& path);

}  // namespace pomly::exchange
