// Reading stored session records in place. The values of the "sessions"
// bucket are nearly always exactly the bytes EncodeSession wrote; the scanner
// here takes such a record apart in one pass, without copying, and leaves any
// other form to DecodeSession, so that a record reads the same either way.
// The record's grammar is in session_record.md beside this file.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "internal/models/session.h"
#include "internal/timeutil/rfc3339.h"

namespace pomly::models {

// One stretch of a record, as written.
struct StretchView {
  timeutil::WrittenTime start_time;
  timeutil::WrittenTime end_time;
};

// A session record in the written form, taken apart. The texts are views into
// the record: they live as long as the text the view was read from.
struct SessionRecordView {
  std::string_view text;  // the whole record
  timeutil::WrittenTime start_time;
  timeutil::WrittenTime end_time;
  std::string_view name;  // the JSON string, quotes included
  // "null" or the array of strings as written: for DecodeWrittenTags and
  // TagFilter::Matches.
  std::string_view tags;
  std::vector<StretchView> timeline;  // empty for null; storage reused by each read
  int64_t duration = 0;               // nanoseconds
  bool completed = false;
  // The last date read, for the next read with this view.
  timeutil::RFC3339DateMemo date_memo;
};

// Reads text in place when it is exactly the bytes EncodeSession writes for
// the session it holds: every member in the written order and no other, no
// blanks, times as FormatRFC3339Nano writes them (a real date, no trailing
// fraction zeros, "Z" rather than +00:00), texts escaped as the writer escapes
// them, and no empty timeline array. Then DecodeSession(text) succeeds and
// encoding its result gives text back, so the record can be copied as it is.
// Gives false for any other text, which may still be a readable record; view
// is then unspecified.
[[nodiscard]] bool ScanSessionRecord(std::string_view text, SessionRecordView& view);

// Reads a stored record in any form DecodeSession reads: in place when it is
// in the written form; otherwise decodes it, appends what EncodeSession
// writes for it to rewritten and reads that, so the view points there (keep
// rewritten as long as the view is used). Throws DecodeSession's error
// (kCorrupt) for a record it can't read.
void ReadSessionRecord(std::string_view text, SessionRecordView& view,
                       std::deque<std::string>& rewritten);

// The session a view holds: what DecodeSession(view.text) gives, the zones of
// its instants included. Asks the C library for the local offset of each time.
[[nodiscard]] Session ToSession(const SessionRecordView& view);

}  // namespace pomly::models
