// Sessions as comma-separated values (RFC 4180) for spreadsheets: a header
// row, then one row per session, each line ended by CR LF. A field that
// holds a comma, a quote or a line break is quoted, its quotes doubled.
#pragma once

#include <string>

#include "internal/models/session_record.h"

namespace pomly::exchange {

// "start,end,name,tags,planned_seconds,worked_seconds,completed" and CR LF.
void AppendCSVHeader(std::string& out);

// One row: the start and end as RFC 3339 (the end empty when never set), the
// session's name, its tags joined by "," (as --tag takes them), its planned
// length and the time it ran in seconds (a decimal fraction when not whole),
// and "true" or "false".
void AppendCSVRow(std::string& out, const models::SessionRecordView& r);

// Appends text as one field, quoted when it must be.
void AppendCSVField(std::string& out, std::string_view text);

}  // namespace pomly::exchange
