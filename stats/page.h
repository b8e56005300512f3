// The statistics page: for each request, the report of the period and tags
// its query asks for, written into the embedded page template.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "internal/errors/error.h"
#include "internal/models/daily_goal.h"
#include "internal/timeutil/clock.h"
#include "internal/timeutil/instant.h"
#include "stats/http_server.h"
#include "stats/page_template.h"
#include "store/db.h"

namespace pomly::stats {

// What the page template is given. The page uses start_time, end_time and
// stats; main_chart stays empty and days is the period's length in days,
// rounded to the nearest whole day.
struct TemplateData {
  std::string start_time;  // RFC 3339 with up to nine fraction digits
  std::string end_time;
  std::string stats;  // the JSON document of the report
  std::string main_chart;
  int64_t days = 0;
};

// A date "2006-01-02" (four-digit year from 0001, two-digit month and day, a
// real calendar date, nothing else) as the first instant of that date in the
// local zone (timeutil::DateStart: its midnight, or the clock change that
// skips it); nullopt otherwise.
[[nodiscard]] std::optional<timeutil::Instant> ParsePageDate(std::string_view text);

// The longest period the page reports on, in calendar years. A longer one
// (an end in the year 9999, say) is refused: nobody reads such a chart, and
// the request shouldn't cost what the period spans.
inline constexpr int kMaxPageYears = 100;

// A page request that the page refuses: answered with status 400 and the
// text, not as a failure of the server.
class BadRequest : public Error {
 public:
  explicit BadRequest(std::string text) : Error(std::move(text), Code::kInvalid) {}
};

class Page {
 public:
  // Parses the embedded template "web/index.html". store and clock must
  // outlive the page. Each report carries where the user stands with
  // daily_goal (none: no goal) and the current streak. Throws the template's
  // parse error.
  Page(store::DB& store, const timeutil::Clock& clock = timeutil::RealClock(),
       std::optional<models::DailyGoal> daily_goal = std::nullopt);

  // The page handler: reads start_time, end_time (dates "2006-01-02"; a
  // missing or unreadable one gives the default: the seven days ending today)
  // and tags (comma-separated, kept as typed) from the query, computes the
  // report and returns the page. Throws BadRequest for a period of more than
  // kMaxPageYears years, and the store's, the encoder's or the template's
  // error. Safe to call from several threads, whose reports are computed
  // side by side, each its own. The page's clock says what today is for the
  // report (ReportOptions::clock).
  [[nodiscard]] std::string index(const HttpRequest& req);

  // The page as a 200 response; for a BadRequest a 400 response with its
  // text; when index throws anything else, the error printed as a fatal line
  // and the request abandoned (nullopt: the connection is closed without a
  // response).
  [[nodiscard]] std::optional<HttpResponse> ServeHTTP(const HttpRequest& req);

 private:
  store::DB& store_;
  const timeutil::Clock& clock_;
  const std::optional<models::DailyGoal> daily_goal_;
  PageTemplate template_;
};

}  // namespace pomly::stats
