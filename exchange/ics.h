// Sessions as an iCalendar file (RFC 5545) for calendar programs: one VEVENT
// per session inside one VCALENDAR, CR LF line ends, text values escaped and
// lines longer than 75 bytes folded (never inside a UTF-8 character).
#pragma once

#include <string>
#include <string_view>

#include "internal/models/session_record.h"

namespace pomly::exchange {

// BEGIN:VCALENDAR and the calendar's properties.
void AppendICSHeader(std::string& out);
// END:VCALENDAR.
void AppendICSFooter(std::string& out);

// One VEVENT: UID from the session's key (stable, so a calendar that imports
// a later export updates the event rather than doubling it), DTSTART and
// DTEND in UTC (whole seconds; DTEND only when the end is set and after the
// start), SUMMARY the name, CATEGORIES the non-empty tags, DESCRIPTION the
// status and lengths. DTSTAMP is the end (else the start): the moment the
// record came to be, so that the same sessions always give the same bytes.
void AppendICSEvent(std::string& out, const models::SessionRecordView& r);

// Appends "name:value" folded to lines of at most 75 bytes, and CR LF.
void AppendICSLine(std::string& out, std::string_view name, std::string_view value);

// A TEXT value: backslash, ";" and "," escaped, a line break as \n; other
// control characters, which the format doesn't allow, become blanks.
[[nodiscard]] std::string ICSText(std::string_view text);

}  // namespace pomly::exchange
