/*
 * Builds iCalendar text by appending to the caller's string. AppendICSEvent escapes text values
 * with ICSText first and then passes them to AppendICSLine, which folds but does not escape. That
 * order matters, since the backslashes count towards the line length. The caller puts the header
 * before the events and the footer after them.
 */
#include "exchange/ics.h"

#include <fmt/format.h>

#include "exchange/record_fields.h"

namespace pomly::exchange {
namespace {

constexpr size_t kMaxLine = 75;

// A UTC date-time of the format: 20240310T080000Z.
std::string utcText(const timeutil::WrittenTime& t) {
  // The nanoseconds are given as 0, so a start at 10:00:00.5+01:00 is written as 090000Z.
  const timeutil::Civil c =
      timeutil::Instant::FromUnix(t.unix_seconds, 0, timeutil::Zone::UTC()).ToCivil();
  return fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}Z", c.year, c.month, c.day, c.hour, c.minute,
                     c.second);
}

// In UTF-8 the bytes after a character's first have the top bits 10.
bool continuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

void AppendICSHeader(std::string& out) {
  out +=
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//pomly//sessions//EN\r\n"
      "CALSCALE:GREGORIAN\r\n";
}

void AppendICSFooter(std::string& out) { out += "END:VCALENDAR\r\n"; }

std::string ICSText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\\':
      case ';':
      case ',':
        out += '\\';
        out += c;
        break;
      case '\r':
        // Skips the line feed of a CR LF pair so that it counts as one break.
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        out += "\\n";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        // Without the cast, bytes of non-ASCII characters would be negative where char is signed,
        // and would turn into blanks.
        out += (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f ? ' ' : c;
    }
  }
  return out;
}

void AppendICSLine(std::string& out, std::string_view name, std::string_view value) {
  std::string line = fmt::format("{}:{}", name, value);
  std::string_view rest = line;
  // The first line holds 75 bytes; each continuation a leading blank and 74.
  size_t room = kMaxLine;
  while (rest.size() > room) {
    // rest[cut] is the byte that would open the next line; while it continues a character, the cut
    // moves back. The index is valid because rest is longer than room.
    size_t cut = room;
    while (cut > 0 && continuationByte(rest[cut])) --cut;
    out += rest.substr(0, cut);
    out += "\r\n ";
    rest.remove_prefix(cut);
    room = kMaxLine - 1;
  }
  out += rest;
  out += "\r\n";
}

void AppendICSEvent(std::string& out, const models::SessionRecordView& r) {
  // An end equal to or before the start counts as no end, for DTSTAMP as well as DTEND.
  const bool ended = IsSet(r.end_time) && NanosBetween(r.start_time, r.end_time) > 0;
  out += "BEGIN:VEVENT\r\n";
  AppendICSLine(out, "UID", ICSText(TimeText(r.start_time) + "@pomly"));
  AppendICSLine(out, "DTSTAMP", utcText(ended ? r.end_time : r.start_time));
  AppendICSLine(out, "DTSTART", utcText(r.start_time));
  if (ended) AppendICSLine(out, "DTEND", utcText(r.end_time));
  AppendICSLine(out, "SUMMARY", ICSText(UnquoteName(r.name)));
  std::string categories;
  for (const std::string& tag : TagsOf(r)) {
    if (tag.empty()) continue;
    if (!categories.empty()) categories += ',';
    // Each tag is escaped before joining, so separating commas stay bare: tags "a,b" and "c" give
    // a\,b,c.
    categories += ICSText(tag);
  }
  if (!categories.empty()) AppendICSLine(out, "CATEGORIES", categories);
  AppendICSLine(
      out, "DESCRIPTION",
      ICSText(fmt::format("{}, planned {} s, worked {} s", r.completed ? "completed" : "abandoned",
                          SecondsText(r.duration), SecondsText(WorkedNanos(r)))));
  out += "END:VEVENT\r\n";
}

}  // namespace pomly::exchange
