// stats --summary as people see it in the terminal: the whole text at the
// usual width, lines that fit every width, colours and NO_COLOR, long tag
// names, an empty period, and long periods drawn per week and per month.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>

#include "app/app.h"
#include "config/paths.h"
#include "internal/errors/error.h"
#include "internal/log/log.h"
#include "internal/testing/fake_clock.h"
#include "internal/testing/test_util.h"
#include "internal/ui/color.h"
#include "internal/ui/width.h"
#include "store/client.h"

namespace pomly::app {
namespace {

using timeutil::Instant;
using timeutil::Zone;
using Tags = std::optional<std::vector<std::string>>;
using Env = std::map<std::string, std::string>;

// Takes the zone in force at the time of the call, so it belongs inside a test, where the fixture
// has set Europe/Berlin.
Instant local(int year, int month, int day, int hour) {
  return Instant::FromCivil(year, month, day, hour, 0, 0, 0, Zone::Local());
}

// minutes is the time that ran, and the summary adds up that time: a session of 240 minutes counts
// as 4h although its planned duration stays 25 minutes.
models::Session session(const Instant& start, int minutes, Tags tags, bool completed = true) {
  models::Session s;
  s.start_time = start;
  s.end_time = start.Add(std::chrono::minutes(minutes));
  s.name = std::string(models::kWork);
  s.tags = std::move(tags);
  s.timeline = {{s.start_time, s.end_time}};
  s.duration = std::chrono::minutes(25);
  s.completed = completed;
  return s;
}

// 49 columns wide: it fits a line of 80 columns in full and has to be cut at 40.
constexpr std::string_view kLongTag = "a-tag-whose-name-runs-on-and-on-for-fifty-columns";

// The week of 4 to 10 March 2024: 5h 25m in four sessions, one abandoned.
std::vector<models::Session> week() {
  // A function rather than a constant, so that the instants are made after the fixture has set the
  // zone. The days without sessions (Tuesday, Thursday, Friday, Saturday) must still get their
  // rows.
  return {
      session(local(2024, 3, 4, 9), 50, Tags{{"reading"}}),
      session(local(2024, 3, 4, 14), 25, std::nullopt),
      session(local(2024, 3, 6, 10), 10, Tags{{std::string(kLongTag)}}, false),
      session(local(2024, 3, 10, 10), 240, Tags{{"writing"}}),
  };
}
// The end is the last second of March 10, so that the session at 10:00 that day is inside the
// period.
const std::vector<std::string> kWeek = {"--start", "2024-03-04", "--end", "2024-03-10 11:59:59 PM"};

// Runs the command on a database of its own in a fixed time zone, so that dates and day borders
// are the same on every machine.
class StatsSummaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::ResetForTesting();
    config::Paths paths;
    paths.db_path = (dir_ / "pomly.db").string();
    config::SetFilePaths(paths);
  }
  void TearDown() override {
    config::SetFilePaths(config::Paths{});
    ui::ResetForTesting();
  }

  void seed(const std::vector<models::Session>& sessions) {
    // Dropped on return, which unlocks the file for the command that follows.
    auto client = store::NewClient(config::FilePaths().db_path);
    std::vector<store::SessionUpdate> updates;
    for (const auto& s : sessions) updates.emplace_back(s.start_time, s);
    client->UpdateSessions(updates);
  }

  // The output of pomly stats --summary with args in the environment env.
  std::string summary(const std::vector<std::string>& args, const Env& env) {
    std::vector<std::string> argv = {"pomly", "stats", "--summary"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::ostringstream out;
    std::ostringstream err;
    auto lookup = [&env](std::string_view name) -> std::optional<std::string> {
      auto it = env.find(std::string(name));
      // A name missing from env is unset, while one with an empty value is set; NO_COLOR and
      // COLUMNS depend on that difference.
      if (it == env.end()) return std::nullopt;
      return it->second;
    };
    // EXPECT and not ASSERT, since ASSERT can't be used in a function that returns a value.
    EXPECT_EQ(app::Run(argv, lookup, out, err, nullptr), 0) << err.str();
    // Tests call this several times with other colour settings, and out and err end with the call,
    // so the process-wide ui state is reset before returning.
    ui::ResetForTesting();
    return out.str();
  }

  pomly::testing::ScopedTimeZone tz_{"Europe/Berlin"};
  pomly::testing::ScopedTempDir dir_;
  log::ScopedCapture log_;
};

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  // The line break at the end of the text adds no empty last line, so back() is the last row
  // drawn.
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST_F(StatsSummaryTest, AWeekAtEightyColumns) {
  seed(week());
  // The abandoned session's time counts too: 50 + 25 + 10 + 240 = 325 minutes. Over 7 days that is
  // 46 minutes a day, with 3/7 = 0.4 completed and 1/7 = 0.1 abandoned; the share of "writing" is
  // 240/325 = 74%. The longest bar has 62 columns, so Monday's 75 minutes take 75/240 x 62 =
  // 19.375, drawn as 19 full blocks and one of three eighths.
  EXPECT_EQ(summary(kWeek, {{"NO_COLOR", ""}, {"COLUMNS", "80"}}),
            "Statistics 2024-03-04 to 2024-03-10 (7 days)\n"
            "\n"
            "Total time  5h 25m\n"
            "Sessions    3 completed, 1 abandoned\n"
            "Per day     46m, 0.4 completed, 0.1 abandoned\n"
            "\n"
            "Tag                                                Time  Share\n"
            "writing                                              4h    74%\n"
            "reading                                             50m    15%\n"
            "uncategorized                                       25m     8%\n"
            "a-tag-whose-name-runs-on-and-on-for-fifty-columns   10m     3%\n"
            "\n"
            "Time per day\n"
            "Mon 03-04  ███████████████████▍                                           1h 15m\n"
            "Tue 03-05                                                                     0m\n"
            "Wed 03-06  ██▋                                                               10m\n"
            "Thu 03-07                                                                     0m\n"
            "Fri 03-08                                                                     0m\n"
            "Sat 03-09                                                                     0m\n"
            "Sun 03-10  ██████████████████████████████████████████████████████████████     4h\n");
}

// Every line fits the width, the longest bar fills what the labels leave, and
// a tag too long for the width is cut with "…". Without a usable COLUMNS the
// width is the terminal's, and a test runs on none: 80.
TEST_F(StatsSummaryTest, LinesFitTheWidth) {
  seed(week());
  struct Case {
    std::optional<std::string> columns;
    size_t width;
    bool tag_cut;
  };
  // "wide" is no number and "0" isn't positive, so both fall back to 80 like an unset COLUMNS.
  // "12" is accepted as a width, but the summary is never drawn narrower than 20.
  for (const Case& c : {Case{"40", 40, true}, Case{"80", 80, false}, Case{"200", 200, false},
                        Case{std::nullopt, 80, false}, Case{"wide", 80, false},
                        Case{"0", 80, false}, Case{"12", 20, true}}) {
    Env env = {{"NO_COLOR", "1"}};
    // The unset case leaves the name out altogether; an empty value would be a different case.
    if (c.columns) env["COLUMNS"] = *c.columns;
    const std::string text = summary(kWeek, env);
    const std::string where = "COLUMNS=" + c.columns.value_or("(unset)");
    for (const std::string& line : lines(text)) {
      EXPECT_LE(ui::DisplayWidth(line), c.width) << where << ": " << line;
    }
    // The last day's bar is the longest and its line as wide as the width.
    EXPECT_EQ(ui::DisplayWidth(lines(text).back()), c.width) << where;
    // The full name may appear only where it fits; the two checks below look at what is left of it
    // after the cut.
    EXPECT_EQ(text.find(kLongTag) == std::string::npos, c.tag_cut) << where;
    if (c.tag_cut) {
      EXPECT_NE(text.find("\na-tag-"), std::string::npos) << where;
      // The two spaces are the gap to the next column, so the "…" is the last character of the cut
      // name.
      EXPECT_NE(text.find("…  "), std::string::npos) << where;
    }
  }
}

TEST_F(StatsSummaryTest, ColoursFollowTheSwitch) {
  seed(week());
  const std::string coloured = summary(kWeek, {{"COLUMNS", "80"}});
  // Headings are bright cyan and bars green, each closed by a reset.
  EXPECT_NE(coloured.find("\x1b[96mTime per day\x1b[0m\n"), std::string::npos) << coloured;
  EXPECT_NE(coloured.find("\x1b[32m████"), std::string::npos) << coloured;
  // Stripped of its colours, it is the plain text.
  EXPECT_EQ(ui::StripSgr(coloured), summary(kWeek, {{"COLUMNS", "80"}, {"NO_COLOR", ""}}));
  std::vector<std::string> no_color = kWeek;
  // Neither variable is set in this run, so the switch has to work alone.
  no_color.push_back("--no-color");
  EXPECT_EQ(summary(no_color, {{"COLUMNS", "80"}}).find('\x1b'), std::string::npos);
  // POMLY_NO_COLOR works like NO_COLOR: being set is enough, even to an empty value.
  EXPECT_EQ(summary(kWeek, {{"COLUMNS", "80"}, {"POMLY_NO_COLOR", ""}}).find('\x1b'),
            std::string::npos);
}

TEST_F(StatsSummaryTest, AnEmptyPeriodSaysSo) {
  // The store does hold sessions, so the empty result comes from the period and not from an empty
  // database.
  seed(week());
  // The totals are still printed as zeros, but one line takes the place of both the tag table and
  // the bars.
  EXPECT_EQ(
      summary({"--start", "2023-01-02", "--end", "2023-01-02 11:59:59 PM"}, {{"NO_COLOR", ""}}),
      "Statistics 2023-01-02 to 2023-01-02 (1 day)\n"
      "\n"
      "Total time  0m\n"
      "Sessions    0 completed, 0 abandoned\n"
      "Per day     0m, 0.0 completed, 0.0 abandoned\n"
      "\n"
      "No sessions in this period.\n");
}

// Long periods get a bar per ISO week, month or year, each keyed by its year:
// the Decembers of two years are two bars.
TEST_F(StatsSummaryTest, LongPeriodsAreDrawnPerWeekMonthOrYear) {
  // December 30, 2024 is a Monday and opens ISO week 1 of 2025. Drawn per week, its 2h therefore
  // join the 30m of January 2 in 2025-W01 as 2h 30m; drawn per year, they stay in 2024.
  seed({session(local(2023, 12, 4, 9), 60, std::nullopt),
        session(local(2024, 12, 30, 9), 120, std::nullopt),
        session(local(2025, 1, 2, 9), 30, std::nullopt)});
  // Each case: the bars' heading, then the first rows as label and time.
  struct Case {
    std::string start, end, heading;
    std::vector<std::pair<std::string, std::string>> first_rows;
  };
  // December 1, 2024 is a Sunday, so the first week drawn is W48, which began in November. The
  // space before each time matters: " 0m" doesn't match a row that ends in "10m".
  const Case cases[] = {
      {"2024-12-01",
       "2025-01-31",
       "Time per week",
       {{"2024-W48 ", " 0m"},
        {"2024-W49 ", " 0m"},
        {"2024-W50 ", " 0m"},
        {"2024-W51 ", " 0m"},
        {"2024-W52 ", " 0m"},
        {"2025-W01  █", " 2h 30m"},
        {"2025-W02 ", " 0m"}}},
      {"2023-12-01",
       "2025-01-31",
       "Time per month",
       {{"Dec 2023  █", " 1h"}, {"Jan 2024 ", " 0m"}}},
      {"2020-01-01",
       "2025-01-31",
       "Time per year",
       {{"2020 ", " 0m"},
        {"2021 ", " 0m"},
        {"2022 ", " 0m"},
        {"2023  █", " 1h"},
        {"2024  █", " 2h"},
        {"2025  █", " 30m"}}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> got =
        lines(summary({"--start", c.start, "--end", c.end}, {{"NO_COLOR", ""}, {"COLUMNS", "80"}}));
    const auto heading = std::find(got.begin(), got.end(), c.heading);
    ASSERT_NE(heading, got.end()) << c.start;
    // Makes sure that the rows exist before the loop indexes past the heading.
    ASSERT_GE(got.end() - heading, static_cast<ptrdiff_t>(c.first_rows.size() + 1)) << c.start;
    for (size_t i = 0; i < c.first_rows.size(); ++i) {
      // Row 0 of the case is the line after the heading, hence the + 1.
      const std::string& row = heading[static_cast<ptrdiff_t>(i) + 1];
      EXPECT_TRUE(row.starts_with(c.first_rows[i].first) && row.ends_with(c.first_rows[i].second))
          << c.start << ": " << row;
    }
  }
  const std::vector<std::string> months =
      lines(summary({"--start", "2023-12-01", "--end", "2025-01-31"}, {{"NO_COLOR", ""}}));
  // Dec 2023 and Dec 2024: bars keyed by the month alone would give a single line here.
  EXPECT_EQ(std::count_if(months.begin(), months.end(),
                          [](const std::string& l) { return l.starts_with("Dec "); }),
            2);
}

TEST_F(StatsSummaryTest, JsonAndSummaryTogetherAreAnError) {
  seed(week());
  std::ostringstream out;
  std::ostringstream err;
  auto env = [](std::string_view name) -> std::optional<std::string> {
    if (name == "NO_COLOR") return "";
    return std::nullopt;
  };
  // statsAction checks the two switches before it opens the store, so the error comes before any
  // output.
  EXPECT_ERROR(app::Run({"pomly", "stats", "--json", "--summary"}, env, out, err, nullptr),
               "choose one of --json and --summary");
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace pomly::app
