// The statistics document: exact bytes of an empty and a small report, the
// orders of its lists, null versus empty, escaping; and the sort helpers.
#include <gtest/gtest.h>

#include "internal/testing/fake_clock.h"
#include "stats/sort.h"
#include "stats/stats.h"

namespace pomly::stats {
namespace {

using std::chrono::minutes;
using timeutil::Duration;
using timeutil::Instant;

Instant at(std::string_view text) { return timeutil::ParseRFC3339(text); }

// A completed session with one unbroken stretch of work from start to end. Without tags its time
// is reported as "uncategorized".
models::Session session(std::string_view from, std::string_view to,
                        std::optional<std::vector<std::string>> tags) {
  models::Session s;
  s.start_time = at(from);
  s.end_time = at(to);
  s.timeline = {{at(from), at(to)}};
  s.tags = std::move(tags);
  s.completed = true;
  return s;
}

std::string report(std::string_view start, std::string_view end,
                   std::vector<models::Session> list) {
  // Only the period is set. No goal is given, so the document ends with the averages and has no
  // goal or streak keys.
  ReportOptions options;
  options.filter.start_time = at(start);
  options.filter.end_time = at(end);
  return ToJSON(Compute(list, options));
}

// The list under key in the document, as its text.
std::string member(const std::string& doc, std::string_view key) {
  // The first match wins: the top-level "tags" comes before those inside the timeline. A missing
  // key gives an empty string.
  const std::string open = "\"" + std::string(key) + "\":";
  const size_t from = doc.find(open);
  if (from == std::string::npos) return "";
  size_t at = from + open.size();
  // Without this check the loop below would stop after one character and return "n".
  if (doc.compare(at, 4, "null") == 0) return "null";
  // Brackets are counted without regard to strings, so names in these tests must not contain any.
  // The value has to be a list or an object; of a plain string only its opening quote would come
  // back.
  int depth = 0;
  size_t i = at;
  do {
    if (doc[i] == '[' || doc[i] == '{') ++depth;
    if (doc[i] == ']' || doc[i] == '}') --depth;
    ++i;
  } while (depth > 0);
  return doc.substr(at, i - at);
}

// Builds the expected text of a list whose entries all have no time. It needs at least one name,
// since the opening bracket is written with the first.
std::string zeros(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) {
    out += (out.empty() ? "[" : ",") + std::string(R"({"name":")") + n + R"(","duration":0})";
  }
  return out + "]";
}

// The fixed zone keeps days, hours and printed offsets the same on every machine.
class JSONTest : public ::testing::Test {
 protected:
  ::pomly::testing::ScopedTimeZone tz_{"Europe/Berlin"};
};

TEST_F(JSONTest, AnEmptyPeriod) {
  std::vector<std::string> hours;
  for (int h = 0; h < 24; ++h) hours.push_back((h < 10 ? "0" : "") + std::to_string(h) + ":00");
  // Comparing the whole text also pins the order of the keys. Hours, days and weekdays are listed
  // even with no work, while tags, weeks, months and years are null and the timeline is an empty
  // list.
  const std::string want =
      R"({"start_time":"2024-03-09T00:00:00+01:00","end_time":"2024-03-10T23:59:59+01:00",)"
      R"("tags":null,"hourly":)" +
      zeros(hours) + R"(,"timeline":[],"daily":)" + zeros({"2024-03-09", "2024-03-10"}) +
      R"(,"weekday":)" +
      zeros({"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"}) +
      R"(,"weekly":null,"yearly":null,"monthly":null,)"
      R"("totals":{"completed":0,"abandoned":0,"duration":0},)"
      R"("averages":{"completed":0,"abandoned":0,"duration":0}})";
  EXPECT_EQ(report("2024-03-09T00:00:00+01:00", "2024-03-10T23:59:59+01:00", {}), want);
}

TEST_F(JSONTest, ASmallReport) {
  // The first session lasts 25 minutes less half a second, 1499.5 s or 1499500000000 ns; the
  // second lasts 1800 s. Together they make the 3299500000000 seen below.
  const std::string doc =
      report("2024-03-10T00:00:00+01:00", "2024-03-10T23:59:59+01:00",
             {session("2024-03-10T09:00:00.5+01:00", "2024-03-10T09:25:00+01:00",
                      std::vector<std::string>{"a<b", "&c>"}),
              session("2024-03-10T10:00:00+01:00", "2024-03-10T10:30:00+01:00", std::nullopt)});
  // Each tag gets the session's full time, so the tags can add up to more than the total. The two
  // tags tie and go by name, "&" before "a"; the characters &, < and > are written as escapes.
  EXPECT_EQ(member(doc, "tags"), R"([{"name":"uncategorized","duration":1800000000000},)"
                                 R"({"name":"\u0026c\u003e","duration":1499500000000},)"
                                 R"({"name":"a\u003cb","duration":1499500000000}])");
  // Here the tags keep the session's own order and a session without any has null, not
  // "uncategorized".
  EXPECT_EQ(member(doc, "timeline"),
            R"([{"start_time":"2024-03-10T09:00:00.5+01:00","tags":["a\u003cb","\u0026c\u003e"],)"
            R"("duration":1499500000000},)"
            R"({"start_time":"2024-03-10T10:00:00+01:00","tags":null,"duration":1800000000000}])");
  EXPECT_EQ(member(doc, "daily"), R"([{"name":"2024-03-10","duration":3299500000000}])");
  EXPECT_EQ(member(doc, "weekly"), R"([{"name":"2024-W10","duration":3299500000000}])");
  EXPECT_EQ(member(doc, "yearly"), R"([{"name":"2024","duration":3299500000000}])");
  EXPECT_EQ(member(doc, "monthly"), R"([{"name":"March","duration":3299500000000}])");
  EXPECT_EQ(member(doc, "totals"), R"({"completed":2,"abandoned":0,"duration":3299500000000})");
  // The period is a single day, so the averages equal the totals.
  EXPECT_EQ(member(doc, "averages"), R"({"completed":2,"abandoned":0,"duration":3299500000000})");
  // The 09:00 entry holds the whole first session and 10:00 follows directly. The text stops
  // before the second duration, which is not checked here.
  EXPECT_NE(doc.find(R"({"name":"09:00","duration":1499500000000},{"name":"10:00")"),
            std::string::npos);
}

TEST_F(JSONTest, ListOrders) {
  // Three sessions of 25 minutes and one of 50, on both sides of a new year, so that order by
  // name, by time and by calendar all differ.
  const std::string doc =
      report("2023-12-01T00:00:00+01:00", "2024-03-10T23:59:59+01:00",
             {
                 session("2023-12-28T09:00:00+01:00", "2023-12-28T09:25:00+01:00",
                         std::vector<std::string>{"b"}),
                 session("2024-01-03T09:00:00+01:00", "2024-01-03T09:25:00+01:00",
                         std::vector<std::string>{"a"}),
                 session("2024-01-10T09:00:00+01:00", "2024-01-10T09:50:00+01:00",
                         std::vector<std::string>{"c"}),
                 session("2024-03-06T09:00:00+01:00", "2024-03-06T09:25:00+01:00",
                         std::vector<std::string>{"d"}),
             });
  const std::string m25 = "1500000000000";
  // By name among equal times; more time first.
  EXPECT_EQ(member(doc, "tags"), R"([{"name":"c","duration":3000000000000},)"
                                 R"({"name":"a","duration":)" +
                                     m25 + R"(},{"name":"b","duration":)" + m25 +
                                     R"(},{"name":"d","duration":)" + m25 + "}]");
  // Weeks in natural order, across the year and past week 9.
  EXPECT_EQ(member(doc, "weekly"), R"([{"name":"2023-W52","duration":)" + m25 +
                                       R"(},{"name":"2024-W1","duration":)" + m25 +
                                       R"(},{"name":"2024-W2","duration":3000000000000},)"
                                       R"({"name":"2024-W10","duration":)" +
                                       m25 + "}]");
  // Months follow the calendar whatever their year, so December 2023 comes after March 2024.
  // January adds 25 and 50 minutes to 4500 s, and the idle February is left out.
  EXPECT_EQ(member(doc, "monthly"), R"([{"name":"January","duration":4500000000000},)"
                                    R"({"name":"March","duration":)" +
                                        m25 + R"(},{"name":"December","duration":)" + m25 + "}]");
  // The three sessions of 2024 make 25 + 50 + 25 = 100 minutes, or 6000 s.
  EXPECT_EQ(member(doc, "yearly"), R"([{"name":"2023","duration":)" + m25 +
                                       R"(},{"name":"2024","duration":6000000000000}])");
  // Only the ends of the list are compared: 18 characters cover the opening up to Sunday's comma,
  // 33 the whole Saturday entry with the closing bracket. All four sessions fall on a Wednesday or
  // Thursday, so Saturday has 0.
  const std::string weekday = member(doc, "weekday");
  EXPECT_EQ(weekday.substr(0, 18), R"([{"name":"Sunday",)");
  EXPECT_EQ(weekday.substr(weekday.size() - 33), R"({"name":"Saturday","duration":0}])");
  // A timeline of a last day with nothing worked is an empty list.
  EXPECT_EQ(member(doc, "timeline"), "[]");
}

TEST(SortTest, NaturalOrder) {
  struct Case {
    std::string_view a, b;
    bool less;
  };
  // Runs of digits compare as numbers, so W2 comes before W10. Several pairs are tried both ways
  // round, and equal texts must give false, as sorting requires. In the last row the numbers are
  // equal and one text ends there, so bytes decide: "1" is not below "0".
  const Case cases[] = {
      {"2023-W52", "2024-W1", true},
      {"2024-W1", "2023-W52", false},
      {"2024-W2", "2024-W10", true},
      {"2024-W10", "2024-W2", false},
      {"2024-W2", "2024-W2", false},
      {"x", "x1", true},
      {"x1", "x", false},
      {"", "a", true},
      {"a", "", false},
      {"a01", "a1", true},  // equal numbers, nothing after: bytes
      {"a01b", "a1c", true},
      {"a1b", "a01c", true},                   // equal numbers: go on
      {"a3", "a20000000000000000000", false},  // too long to read: bytes
      {"a10", "b2", true},
      {"a-1", "a-01x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(NaturalLess(c.a, c.b), c.less) << c.a << " < " << c.b;
}

TEST(SortTest, MonthsAndWeekdaysByTheirNumber) {
  // Durations are all zero, so only the names can decide. Alphabetical order would put December
  // first.
  std::vector<Record> months = {{"March", {}}, {"December", {}}, {"January", {}}};
  sortMonths(months);
  EXPECT_EQ(months, (std::vector<Record>{{"January", {}}, {"March", {}}, {"December", {}}}));
  // The week starts on Sunday here; by alphabet Monday would lead.
  std::vector<Record> days = {{"Saturday", {}}, {"Monday", {}}, {"Sunday", {}}};
  sortWeekdays(days);
  EXPECT_EQ(days, (std::vector<Record>{{"Sunday", {}}, {"Monday", {}}, {"Saturday", {}}}));
}

}  // namespace
}  // namespace pomly::stats
