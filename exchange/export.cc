/*
 * Turns a format name into a Format and streams stored sessions to a sink. Header, records and
 * footer all go through one buffer, which is handed over whenever a record fills it and once more
 * at the end.
 */
#include "exchange/export.h"

#include "exchange/csv.h"
#include "exchange/ics.h"
#include "internal/errors/error.h"

namespace pomly::exchange {
namespace {

constexpr size_t kPiece = 256 * 1024;

}  // namespace

Format ParseFormat(std::string_view name) {
  if (name == "json") return Format::kJSON;
  if (name == "csv") return Format::kCSV;
  if (name == "ics") return Format::kICS;
  throw Errorf(Code::kInvalid, "unknown export format \"{}\": use json, csv or ics", name);
}

void ExportSessions(store::DB& db, const timeutil::Instant& start, const timeutil::Instant& end,
                    std::span<const std::string> tags, Format format, const Sink& sink) {
  std::string piece;
  // The size is checked only after a whole record is added, so a piece may overshoot kPiece; the
  // extra room usually saves a reallocation.
  piece.reserve(kPiece + 4096);
  if (format == Format::kCSV) AppendCSVHeader(piece);
  if (format == Format::kICS) AppendICSHeader(piece);
  db.ForEachSession(
      start, end, tags,
      [&](const models::SessionRecordView& r) {
        switch (format) {
          case Format::kJSON:
            piece += r.text;
            piece += '\n';
            break;
          case Format::kCSV:
            AppendCSVRow(piece, r);
            break;
          case Format::kICS:
            AppendICSEvent(piece, r);
            break;
        }
        if (piece.size() >= kPiece) {
          sink(piece);
          // The buffer is reused, so sink must not keep the view.
          piece.clear();
        }
      },
      nullptr);
  if (format == Format::kICS) AppendICSFooter(piece);
  // A JSON export without sessions never calls sink.
  if (!piece.empty()) sink(piece);
}

}  // namespace pomly::exchange
