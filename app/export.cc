// exportAction: write the selected sessions to standard output or a file, as
// JSON lines, CSV or iCalendar.
#include "exchange/export.h"

#include <fmt/format.h>

#include "app/actions.h"
#include "config/filter.h"
#include "config/paths.h"
#include "internal/errors/error.h"
#include "internal/platform/replacing_file.h"
#include "internal/ui/output.h"
#include "store/client.h"

namespace pomly::app {
namespace {

// Without a filter flag the export is a backup: every session, those dated
// after today (another machine's clock may run ahead) included.
config::FilterConfig exportFilter(const Context& ctx) {
  const config::FilterFlags flags{
      .start = ctx.Text("start"),
      .end = ctx.Text("end"),
      .period = ctx.Text("period"),
      .tag = ctx.Text("tag"),
  };
  if (!flags.start.empty() || !flags.end.empty() || !flags.period.empty()) {
    return config::Filter(flags);
  }
  config::FilterConfig all;
  all.start_time = timeutil::Instant::Zero();
  all.end_time = timeutil::Instant::FromCivil(9999, 12, 31, 23, 59, 59, 0, timeutil::Zone::UTC());
  all.tags = models::ParseTags(flags.tag, models::TagSpaces::kKeep);
  return all;
}

}  // namespace

void exportAction(Context& ctx) {
  const exchange::Format format = exchange::ParseFormat(ctx.Text("format"));
  const config::FilterConfig filter = exportFilter(ctx);
  const auto db = store::NewClient(config::FilePaths().db_path);
  std::span<const std::string> tags;
  if (filter.tags) tags = *filter.tags;

  const std::string output = ctx.Text("output");
  if (output.empty() || output == "-") {
    std::ostream& out = ui::Out();
    exchange::ExportSessions(*db, filter.start_time, filter.end_time, tags, format,
                             [&](std::string_view piece) {
                               out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
                             });
    out.flush();
    if (!out) throw Error("write standard output: the output was cut short", Code::kIo);
    return;
  }
  // The file appears whole or not at all: a damaged record or a full disk
  // leaves what was at the path before.
  platform::ReplacingFile file(output, 0600);
  exchange::ExportSessions(*db, filter.start_time, filter.end_time, tags, format,
                           [&](std::string_view piece) { file.Write(piece); });
  file.Commit();
}

}  // namespace pomly::app
