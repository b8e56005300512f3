/*
 * Builds CSV text by appending to the caller's string, so rows can gather in one buffer. A row
 * writes its plain columns directly and passes the name and the joined tags through
 * AppendCSVField, which decides on quoting. The columns of header and row must stay in the same
 * order.
 */
#include "exchange/csv.h"

#include "exchange/record_fields.h"

namespace pomly::exchange {

void AppendCSVHeader(std::string& out) {
  out += "start,end,name,tags,planned_seconds,worked_seconds,completed\r\n";
}

void AppendCSVField(std::string& out, std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void AppendCSVRow(std::string& out, const models::SessionRecordView& r) {
  out += TimeText(r.start_time);
  out += ',';
  if (IsSet(r.end_time)) out += TimeText(r.end_time);
  out += ',';
  AppendCSVField(out, UnquoteName(r.name));
  out += ',';
  std::string tags;
  const std::vector<std::string> list = TagsOf(r);
  for (size_t i = 0; i < list.size(); ++i) {
    // This comma forces quoting: tags x and y become one field, "x,y".
    if (i > 0) tags += ',';
    tags += list[i];
  }
  AppendCSVField(out, tags);
  out += ',';
  out += SecondsText(r.duration);
  out += ',';
  out += SecondsText(WorkedNanos(r));
  out += r.completed ? ",true\r\n" : ",false\r\n";
}

}  // namespace pomly::exchange
