/*
 * Answers requests for the statistics page. Page::index turns the query into a period and tags,
 * checks the period's length before it touches the store, computes the report and the streak, and
 * fills the template that the constructor parsed. ServeHTTP wraps index and turns its exceptions
 * into a 400 response or an abandoned request. What a request works out stays in locals; the
 * store, clock, goal and parsed template are shared between requests.
 */
#include "stats/page.h"

#include <fmt/format.h>

#include <cmath>
#include <exception>
#include <utility>
#include <vector>

#include "internal/errors/error.h"
#include "internal/models/tag_list.h"
#include "internal/static/static_files.h"
#include "internal/timeutil/calendar.h"
#include "internal/ui/print.h"
#include "stats/daily_work.h"
#include "stats/stats.h"
#include "stats/streak.h"

namespace pomly::stats {
namespace {

constexpr std::string_view kTemplatePath = "web/index.html";

// The view needs to last only through PageTemplate::Parse, which copies the text it keeps.
std::string_view embeddedTemplate() {
  const auto bytes = static_files::Read(kTemplatePath);
  if (!bytes) throw Errorf(Code::kNotFound, "template: {} is not embedded", kTemplatePath);
  return {reinterpret_cast<const char*>(bytes->data()), bytes->size()};
}

// Gives -1 at the first character that isn't a decimal digit. ParsePageDate passes four characters
// at most, so v can't overflow.
int digits(std::string_view s) {
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

// The tags of the query, pieces kept as typed; absent when the parameter is
// missing or empty.
models::TagList queryTags(const HttpRequest& req) {
  return models::ParseTags(req.Query("tags").value_or(""), models::TagSpaces::kKeep);
}

}  // namespace

std::optional<timeutil::Instant> ParsePageDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const int year = digits(text.substr(0, 4));
  const int month = digits(text.substr(5, 2));
  const int day = digits(text.substr(8, 2));
  // The -1 from digits fails the lower bounds here. The month is checked before DaysInMonth is
  // asked about it; 2024-02-30 fails the last test, as that month has 29 days.
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > timeutil::DaysInMonth(year, month)) {
    return std::nullopt;
  }
  return timeutil::DateStart(year, month, day, timeutil::Zone::Local());
}

Page::Page(store::DB& store, const timeutil::Clock& clock,
           std::optional<models::DailyGoal> daily_goal)
    : store_(store),
      clock_(clock),
      daily_goal_(std::move(daily_goal)),
      template_(PageTemplate::Parse("index.html", embeddedTemplate())) {}

std::string Page::index(const HttpRequest& req) {
  const timeutil::Instant now = clock_.Now().StripMonotonic();
  std::optional<timeutil::Instant> start;
  if (const auto text = req.Query("start_time")) start = ParsePageDate(*text);
  // Six days back plus today makes seven dates: on 2024-03-10 the default start is 2024-03-04. An
  // unreadable date lands here just like a missing one.
  if (!start) start = timeutil::RoundToStart(now.AddDate(0, 0, -6));
  std::optional<timeutil::Instant> end;
  if (const auto text = req.Query("end_time")) end = ParsePageDate(*text);
  end = timeutil::RoundToEnd(end ? *end : now);
  // The end has been rounded to the close of its date, so 1924-03-10 to 2024-03-10 is already too
  // long, while a start of 1924-03-11 passes.
  if (end->After(start->AddDate(kMaxPageYears, 0, 0))) {
    throw BadRequest(fmt::format("the period from {} to {} spans more than {} years",
                                 timeutil::FormatRFC3339(*start), timeutil::FormatRFC3339(*end),
                                 kMaxPageYears));
  }

  ReportOptions options;
  options.filter.start_time = *start;
  options.filter.end_time = *end;
  options.filter.tags = queryTags(req);
  options.within_history = true;
  options.clock = &clock_;
  // The page stays open for long: a sync tool may have put another file in
  // place meanwhile, and the report is of the file now at the path.
  store_.FollowReplacedFile();

  // The streak's days that the report sees whole are counted on its way.
  std::optional<DailyWork> known =
      WholeDatesOf(options.filter, store_.FirstSessionStart(), clock_.Now());
  if (known) options.daily_work = &*known;

  TemplateData data;
  Report report = Compute(store_, options);
  // Runs after Compute, which was given the same known through options.daily_work to fill on its
  // way.
  report.goal = GoalStanding{daily_goal_,
                             CurrentStreak(store_, daily_goal_, clock_, known ? &*known : nullptr)};
  data.stats = ToJSON(report);
  data.start_time = timeutil::FormatRFC3339Nano(*start);
  data.end_time = timeutil::FormatRFC3339Nano(*end);
  // Sub counts nanoseconds. Rounding absorbs an end just short of midnight and a 23-hour day: 6.96
  // days become 7.
  const double seconds = static_cast<double>(end->Sub(*start).count()) / 1e9;
  data.days = std::llround(seconds / 86400.0);

  return template_.Execute({
      {"StartTime", std::move(data.start_time)},
      {"EndTime", std::move(data.end_time)},
      {"Stats", std::move(data.stats)},
      {"MainChart", std::move(data.main_chart)},
      {"Days", std::to_string(data.days)},
  });
}

std::optional<HttpResponse> Page::ServeHTTP(const HttpRequest& req) {
  try {
    HttpResponse res;
    res.body = index(req);
    res.headers = {{"Content-Type", "text/html; charset=utf-8"}, {"Cache-Control", "no-store"}};
    return res;
  } catch (const BadRequest& err) {
    HttpResponse res;
    res.status = 400;
    res.headers = {{"Content-Type", "text/plain; charset=utf-8"}, {"Cache-Control", "no-store"}};
    res.body = fmt::format("400 bad request: {}\n", err.what());
    return res;
  } catch (const std::exception& err) {
    // The line is printed and the request abandoned; the server goes on.
    ui::PrintFatal(err.what());
    return std::nullopt;
  }
}

}  // namespace pomly::stats
