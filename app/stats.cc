// statsAction: statistics of a period as JSON, a summary in the terminal or a
// local web report.
#include "stats/stats.h"

#include <charconv>
#include <memory>
#include <optional>
#include <string>

#include "app/actions.h"
#include "config/filter.h"
#include "config/paths.h"
#include "internal/errors/error.h"
#include "internal/platform/terminal.h"
#include "internal/ui/output.h"
#include "stats/server.h"
#include "stats/summary_text.h"
#include "store/client.h"

namespace pomly::app {
namespace {

// The report's filter. On this command the period flag defaults to "7days";
// a start or end given without an explicit period selects the range instead
// (as on the other session commands), while a period given explicitly wins.
config::FilterConfig statsFilter(const Context& ctx) {
  config::FilterFlags flags{
      .start = ctx.Text("start"),
      .end = ctx.Text("end"),
      .period = ctx.Text("period"),
      .tag = ctx.Text("tag"),
  };
  if (!ctx.IsSet("period") && (!flags.start.empty() || !flags.end.empty())) flags.period.clear();
  return config::Filter(flags);
}

// The width the summary is drawn to: COLUMNS when it holds a positive number
// (shells set it, and it lets a user choose), else the terminal's, else 80.
int summaryWidth(const Context& ctx) {
  if (const std::optional<std::string> columns = ctx.Getenv("COLUMNS")) {
    int n = 0;
    const char* end = columns->data() + columns->size();
    const auto [ptr, ec] = std::from_chars(columns->data(), end, n);
    if (ec == std::errc() && ptr == end && n > 0) return n;
  }
  return platform::TerminalColumns().value_or(80);
}

// The summary's options. The daily goal and its streak go here once the
// settings hold a goal: goal as the user reads it, streak_days from the
// report's sessions.
stats::SummaryOptions summaryOptions(const Context& ctx) {
  stats::SummaryOptions options;
  options.width = summaryWidth(ctx);
  return options;
}

}  // namespace

void statsAction(Context& ctx) {
  if (ctx.Switch("json") && ctx.Switch("summary")) {
    throw Error("choose one of --json and --summary", Code::kInvalid);
  }
  stats::ReportOptions options;
  options.filter = statsFilter(ctx);
  // The store stays open (and locked) while the page is served: it reads the
  // store again for every request.
  const std::unique_ptr<store::DB> db = store::NewClient(config::FilePaths().db_path);
  // Computed before the page is served too, so that a period whose records
  // don't read fails the command itself.
  const stats::Report report = stats::Compute(*db, options);
  if (ctx.Switch("json")) {
    std::string doc = stats::ToJSON(report);
    doc += '\n';
    ui::Out() << doc << std::flush;
    return;
  }
  if (ctx.Switch("summary")) {
    ui::Write(stats::RenderSummary(report, summaryOptions(ctx)));
    return;
  }
  // Serves the statistics as a web page on the loopback interface until
  // Ctrl-C or a terminate signal, which end the command successfully; each
  // request computes the report for the page's own period. A port out of
  // range or in use is the command's error.
  stats::Server(*db, ctx.Number("port"));
}

}  // namespace pomly::app
