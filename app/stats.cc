// statsAction: statistics of a period as JSON, a summary in the terminal or a
// local web report.
#include "stats/stats.h"

#include <fmt/format.h>

#include <charconv>
#include <memory>
#include <optional>
#include <string>

#include "app/actions.h"
#include "config/filter.h"
#include "config/paths.h"
#include "config/run_settings.h"
#include "internal/errors/error.h"
#include "internal/log/log.h"
#include "internal/models/daily_goal.h"
#include "internal/platform/terminal.h"
#include "internal/timeutil/clock.h"
#include "internal/ui/output.h"
#include "internal/ui/print.h"
#include "stats/daily_work.h"
#include "stats/server.h"
#include "stats/streak.h"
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

// The daily goal of the flag, else of the settings file. A settings file
// that doesn't read (or whose goal doesn't) costs the report its goal only:
// the statistics never needed the settings before. The error is logged, and
// shown too when tell_user (not in the JSON document's output, which
// programs read). A bad flag is the command's error.
std::optional<models::DailyGoal> dailyGoal(const Context& ctx, bool tell_user) {
  const std::string flag = ctx.Text("daily-goal");
  if (!flag.empty()) return config::DailyGoalFor(config::FilePaths().settings_path, flag);
  try {
    return config::DailyGoalFor(config::FilePaths().settings_path, "");
  } catch (const Error& err) {
    log::Error("unable to read the daily goal", {{"error", err}});
    if (tell_user) {
      ui::PrintWarning(
          fmt::format("{} (the statistics are shown without a daily goal)", err.what()));
    }
    return std::nullopt;
  }
}

// The goal as the summary names it: "4h a day", "8 sessions a day".
std::string goalText(const models::DailyGoal& goal) {
  if (goal.kind == models::DailyGoal::Kind::kDuration) {
    return stats::HoursText(goal.duration) + " a day";
  }
  return fmt::format("{} {} a day", goal.sessions, goal.sessions == 1 ? "session" : "sessions");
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
  const std::optional<models::DailyGoal> goal = dailyGoal(ctx, !ctx.Switch("json"));
  const timeutil::Clock& clock = timeutil::RealClock();
  // The streak's days that the report's own scan sees whole are counted on
  // the way, so that the streak reads only those before them.
  std::optional<stats::DailyWork> known;
  if (ctx.Switch("json") || (ctx.Switch("summary") && goal)) {
    known = stats::WholeDatesOf(options.filter, db->FirstSessionStart(), clock.Now());
    if (known) options.daily_work = &*known;
  }
  // Computed before the page is served too, so that a period whose records
  // don't read fails the command itself.
  stats::Report report = stats::Compute(*db, options);
  const stats::DailyWork* seen = known ? &*known : nullptr;
  if (ctx.Switch("json")) {
    // Where the user stands: the goal and the streak up to today.
    report.goal = stats::GoalStanding{goal, stats::CurrentStreak(*db, goal, clock, seen)};
    std::string doc = stats::ToJSON(report);
    doc += '\n';
    ui::Out() << doc << std::flush;
    return;
  }
  if (ctx.Switch("summary")) {
    stats::SummaryOptions summary;
    summary.width = summaryWidth(ctx);
    if (goal) {
      summary.goal = goalText(*goal);
      summary.streak_days = stats::CurrentStreak(*db, goal, clock, seen);
    }
    ui::Write(stats::RenderSummary(report, summary));
    return;
  }
  // Serves the statistics as a web page on the loopback interface until
  // Ctrl-C or a terminate signal, which end the command successfully; each
  // request computes the report for the page's own period. A port out of
  // range or in use is the command's error.
  stats::Server(*db, ctx.Number("port"), clock, goal);
}

}  // namespace pomly::app
