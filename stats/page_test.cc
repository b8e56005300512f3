// The page handler without sockets: how the query's dates are read and which
// periods the page answers.
#include "stats/page.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>

#include "internal/testing/fake_clock.h"
#include "internal/testing/test_util.h"
#include "internal/timeutil/calendar.h"
#include "store/client.h"

namespace pomly::stats {
namespace {

using timeutil::FormatRFC3339;
using timeutil::Instant;
using timeutil::Zone;

// A date is the first instant of that date in the local zone, also where a
// clock change skips its midnight (not the evening before).
TEST(PageDateTest, IsTheFirstInstantOfTheDate) {
#ifdef _WIN32
  GTEST_SKIP() << "the zone rules here are the IANA database's; Windows has its own";
#endif
  struct Case {
    const char* zone;
    std::string_view text;
    std::string_view want;
  };
  const Case cases[] = {
      {"Europe/Berlin", "2024-03-10", "2024-03-10T00:00:00+01:00"},
      {"America/Santiago", "2020-09-06", "2020-09-06T01:00:00-03:00"},
      {"America/Havana", "2020-03-08", "2020-03-08T01:00:00-04:00"},
      {"Pacific/Apia", "2011-12-30", "2011-12-31T00:00:00+14:00"},
  };
  for (const Case& c : cases) {
    ::pomly::testing::ScopedTimeZone tz(c.zone);
    const std::optional<timeutil::Instant> got = ParsePageDate(c.text);
    ASSERT_TRUE(got) << c.zone << " " << c.text;
    EXPECT_EQ(FormatRFC3339(*got), c.want) << c.zone;
  }
  EXPECT_FALSE(ParsePageDate("2024-02-30"));
  EXPECT_FALSE(ParsePageDate("2024-3-10"));
}

// The report's document in a page, read back from its attribute as far as
// dates and keys need: its quotes.
std::string statsDocument(const std::string& page) {
  const std::string open = " data-stats=\"";
  const std::size_t at = page.find(open);
  if (at == std::string::npos) return {};
  std::string doc =
      page.substr(at + open.size(), page.find('"', at + open.size()) - at - open.size());
  for (std::size_t q; (q = doc.find("&#34;")) != std::string::npos;) doc.replace(q, 5, "\"");
  return doc;
}

// The dates of the daily table in a page's report, in the document's order.
std::vector<std::string> dailyDates(const std::string& page) {
  const std::string doc = statsDocument(page);
  const std::size_t from = doc.find("\"daily\":[");
  if (from == std::string::npos) return {};
  const std::string list = doc.substr(from, doc.find(']', from) - from);
  std::vector<std::string> dates;
  const std::string name = "\"name\":\"";
  for (std::size_t n = list.find(name); n != std::string::npos; n = list.find(name, n + 1)) {
    dates.push_back(list.substr(n + name.size(), 10));
  }
  return dates;
}

// The store of a client, counting the range scans that reach it.
class CountingDB final : public store::DB {
 public:
  explicit CountingDB(store::DB& db) : db_(db) {}
  void Close() override { db_.Close(); }
  void DeleteAllTimers() override { db_.DeleteAllTimers(); }
  void DeleteSessions(std::span<const Instant> times) override { db_.DeleteSessions(times); }
  void DeleteTimer(const Instant& start) override { db_.DeleteTimer(start); }
  models::Session GetSession(const Instant& start) override { return db_.GetSession(start); }
  std::vector<models::Session> GetSessions(const Instant& start, const Instant& end,
                                           std::span<const std::string> tags) override {
    ++scans;
    return db_.GetSessions(start, end, tags);
  }
  void ForEachSession(const Instant& start, const Instant& end, std::span<const std::string> tags,
                      const store::SessionFn& fn, const std::function<void()>& done) override {
    ++scans;
    db_.ForEachSession(start, end, tags, fn, done);
  }
  std::optional<Instant> FirstSessionStart() override { return db_.FirstSessionStart(); }
  void Open() override { db_.Open(); }
  std::vector<models::Timer> RetrievePausedTimers() override { return db_.RetrievePausedTimers(); }
  void UpdateSessions(std::span<const store::SessionUpdate> s) override { db_.UpdateSessions(s); }
  void UpdateTimer(const models::Timer& timer) override { db_.UpdateTimer(timer); }

  int scans = 0;

 private:
  store::DB& db_;
};

// A page over a store whose first session was on 2024-03-05, on 2024-03-10.
class PageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = store::NewClient((dir_.path() / "pomly.db").string());
    models::Session s;
    s.start_time = Instant::FromCivil(2024, 3, 5, 9, 0, 0, 0, Zone::Local());
    s.end_time = s.start_time.Add(std::chrono::minutes(25));
    s.name = "Work session";
    s.timeline = {{s.start_time, s.end_time}};
    s.completed = true;
    db_->UpdateSessions(std::vector<store::SessionUpdate>{{s.start_time, s}});
    counting_ = std::make_unique<CountingDB>(*db_);
    page_ = std::make_unique<Page>(*counting_, clock_);
  }

  std::optional<HttpResponse> get(std::string_view start, std::string_view end) {
    HttpRequest req;
    req.method = "GET";
    req.path = "/";
    if (!start.empty()) req.query.emplace_back("start_time", start);
    if (!end.empty()) req.query.emplace_back("end_time", end);
    return page_->ServeHTTP(req);
  }

  ::pomly::testing::ScopedTimeZone tz_{"Europe/Berlin"};
  ::pomly::testing::ScopedTempDir dir_;
  ::pomly::testing::FakeClock clock_{Instant::FromCivil(2024, 3, 10, 14, 0, 0, 0, Zone::Local())};
  std::unique_ptr<store::Client> db_;
  std::unique_ptr<CountingDB> counting_;
  std::unique_ptr<Page> page_;
};

// A period of more than a hundred years is refused with 400 before anything
// is computed; one reaching far back or ahead within that lists the dates
// from the first session to today only.
TEST_F(PageTest, PeriodsBeyondAHundredYearsAreRefusedAndLongOnesStayShort) {
  struct Case {
    std::string_view start, end;
    int status;
    std::string_view from, to;  // the daily table's first and last dates (200 only)
  };
  const Case cases[] = {
      {"", "9999-12-31", 400, "", ""},
      {"0001-01-01", "", 400, "", ""},
      // A hundred years and a day, and exactly a hundred years of dates.
      {"1924-03-10", "", 400, "", ""},
      {"1924-03-11", "", 200, "2024-03-05", "2024-03-10"},
      // The page's "Everything".
      {"1971-01-01", "2024-03-10", 200, "2024-03-05", "2024-03-10"},
      {"2024-03-08", "2100-12-31", 200, "2024-03-08", "2024-03-10"},
      {"", "", 200, "2024-03-05", "2024-03-10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("start_time={} end_time={}", c.start, c.end));
    const int scans = counting_->scans;
    const std::optional<HttpResponse> res = get(c.start, c.end);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    if (c.status == 400) {
      EXPECT_EQ(res->headers.front(),
                (std::pair<std::string, std::string>{"Content-Type", "text/plain; charset=utf-8"}));
      EXPECT_EQ(res->body.rfind("400 bad request: the period from ", 0), 0u) << res->body;
      EXPECT_NE(res->body.find(" spans more than 100 years\n"), std::string::npos) << res->body;
      EXPECT_EQ(counting_->scans, scans);
      continue;
    }
    const std::vector<std::string> dates = dailyDates(res->body);
    ASSERT_FALSE(dates.empty());
    EXPECT_EQ(dates.front(), c.from);
    EXPECT_EQ(dates.back(), c.to);
    EXPECT_LT(res->body.size(), 100'000u);
  }
  const std::optional<HttpResponse> res = get("", "9999-12-31");
  EXPECT_EQ(res->body,
            "400 bad request: the period from 2024-03-04T00:00:00+01:00 to "
            "9999-12-31T23:59:59+01:00 spans more than 100 years\n");
}

// Every page ends its document with the daily goal it was given and the
// current streak up to the page's today; without a goal the streak counts
// days with a completed session.
TEST_F(PageTest, CarriesTheDailyGoalAndTheStreak) {
  for (int day : {9, 10}) {
    models::Session s;
    s.start_time = Instant::FromCivil(2024, 3, day, 9, 0, 0, 0, Zone::Local());
    s.end_time = s.start_time.Add(std::chrono::minutes(25));
    s.name = "Work session";
    s.timeline = {{s.start_time, s.end_time}};
    s.completed = true;
    db_->UpdateSessions(std::vector<store::SessionUpdate>{{s.start_time, s}});
  }
  HttpRequest req;
  req.method = "GET";
  req.path = "/";
  const auto end_of = [](const std::string& doc) {
    return doc.substr(doc.rfind(",\"daily_goal\""));
  };

  const std::optional<models::DailyGoal> goal = models::ParseDailyGoal("50m");
  Page with_goal(*db_, clock_, goal);
  EXPECT_EQ(end_of(statsDocument(with_goal.ServeHTTP(req)->body)),
            R"(,"daily_goal":{"kind":"duration","target":3000000000000},"streak":0})");
  Page one_a_day(*db_, clock_, models::ParseDailyGoal("1"));
  EXPECT_EQ(end_of(statsDocument(one_a_day.ServeHTTP(req)->body)),
            R"(,"daily_goal":{"kind":"sessions","target":1},"streak":2})");
  EXPECT_EQ(end_of(statsDocument(page_->ServeHTTP(req)->body)),
            R"(,"daily_goal":null,"streak":2})");
}

}  // namespace
}  // namespace pomly::stats
