// statsAction: statistics of a period as JSON or a local web report.
#include "stats/stats.h"

#include <memory>
#include <string>

#include "app/actions.h"
#include "config/filter.h"
#include "config/paths.h"
#include "config/run_settings.h"
#include "internal/timeutil/clock.h"
#include "internal/ui/output.h"
#include "stats/server.h"
#include "stats/streak.h"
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

}  // namespace

void statsAction(Context& ctx) {
  stats::ReportOptions options;
  options.filter = statsFilter(ctx);
  // The store stays open (and locked) while the page is served: it reads the
  // store again for every request.
  const std::unique_ptr<store::DB> db = store::NewClient(config::FilePaths().db_path);
  // Computed before the page is served too, so that a period whose records
  // don't read fails the command itself.
  stats::Report report = stats::Compute(*db, options);
  if (ctx.Switch("json")) {
    // The goal of the settings file or the flag, and the streak up to today.
    const std::optional<models::DailyGoal> goal =
        config::DailyGoalFor(config::FilePaths().settings_path, ctx.Text("daily-goal"));
    report.goal = stats::GoalStanding{goal, stats::CurrentStreak(*db, goal, timeutil::RealClock())};
    std::string doc = stats::ToJSON(report);
    doc += '\n';
    ui::Out() << doc << std::flush;
    return;
  }
  // Serves the statistics as a web page on the loopback interface until
  // Ctrl-C or a terminate signal, which end the command successfully; each
  // request computes the report for the page's own period. A port out of
  // range or in use is the command's error.
  stats::Server(*db, ctx.Number("port"));
}

}  // namespace pomly::app
