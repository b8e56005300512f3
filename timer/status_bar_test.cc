#include "timer/status_bar.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "internal/testing/fake_clock.h"
#include "internal/testing/test_util.h"
#include "internal/ui/output.h"
#include "store/client.h"
#include "timer/status.h"

namespace pomly::timer {
namespace {

using namespace std::chrono_literals;
using timeutil::Instant;

Instant berlin(int day, int h, int m, int s = 0) {
  return Instant::FromCivil(2024, 3, day, h, m, s, 0, timeutil::Zone::Local());
}

std::string render(std::string_view text, const StatusFields& f) {
  return StatusTemplate::Parse(text, "--format").Render(f);
}

class StatusBarTest : public ::testing::Test {
 protected:
  // Work session 2 of 4, 25 minutes, ending 14:25:00 on the 10th; the day
  // had 1h40m of work and 3 completed sessions before it began at 14:00.
  Status running() const {
    Status s{berlin(10, 14, 25), "Work session", std::vector<std::string>{"maths", "r&d"}, 2, 4};
    StatusDetail& d = s.detail.emplace();
    d.duration = 25min;
    d.stretch_start = berlin(10, 14, 0);
    d.day = "2024-03-10";
    d.day_work = 100min;
    d.day_sessions = 3;
    d.daily_goal = models::ParseDailyGoal("8");
    return s;
  }

  pomly::testing::ScopedTimeZone tz_{"Europe/Berlin"};
};

TEST_F(StatusBarTest, TemplatesRefuseWhatTheyCannotShow) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"{remaining} {nope}", "unknown field {nope} in --format"},
      {"{}", "unknown field {} in --format"},
      {"{label", "unclosed { in --format (write {{ for a brace)"},
      {"a } b", "single } in --format (write }} for a brace)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_ERROR(StatusTemplate::Parse(c.text, "--format"), c.error);
  }
  EXPECT_EQ(
      render("{{{cycle}}}/{{x}} {{}}", RunningStatus(running(), berlin(10, 14, 7, 55), nullptr)),
      "{2}/{x} {}");
}

// The whole JSON object pins every member, its type and its order.
TEST_F(StatusBarTest, RunningFieldsAndTheirJsonForm) {
  const StatusFields f = RunningStatus(running(), berlin(10, 14, 7, 55), nullptr);
  EXPECT_EQ(render("{label} {remaining} ({remaining_minutes}m, {percent}%) until {end}", f),
            "[Work 2/4] 17:05 (18m, 31%) until 02:25:00 PM");
  EXPECT_EQ(
      StatusJSON(f, DefaultStatusText(f)),
      R"j({"text":"[Work 2/4]: 17:05","alt":"work","tooltip":"Work session 2/4: 17:05 left, until 02:25:00 PM\nToday: 1h47m of work, 3 sessions completed, goal 3/8 (37%)","class":"work","percentage":31,)j"
      R"j("name":"Work session","kind":"work","label":"[Work 2/4]","remaining":"17:05","remaining_minutes":18,"end":"02:25:00 PM","cycle":2,"interval":4,"tags":"maths, r\u0026d","percent":31,)j"
      R"j("today":"1h47m","today_sessions":3,"goal":"3/8","goal_percent":37})j");

  const StatusFields idle =
      IdleStatus(models::DayProgress{125min, 4}, models::ParseDailyGoal("4h"));
  EXPECT_EQ(
      StatusJSON(idle, DefaultStatusText(idle)),
      R"j({"text":"2h05m/4h today","alt":"idle","tooltip":"No timer running\nToday: 2h05m of work, 4 sessions completed, goal 2h05m/4h (52%)","class":"idle","percentage":0,)j"
      R"j("name":null,"kind":"idle","label":null,"remaining":null,"remaining_minutes":null,"end":null,"cycle":null,"interval":null,"tags":null,"percent":null,)j"
      R"j("today":"2h05m","today_sessions":4,"goal":"2h05m/4h","goal_percent":52})j");
}

TEST_F(StatusBarTest, DayFiguresFollowTheClockAndTheGoalFlag) {
  Status s = running();
  // A break adds nothing to the day's work.
  Status brk = s;
  brk.name = "Short break";
  EXPECT_EQ(render("{today} {goal}", RunningStatus(brk, berlin(10, 14, 10), nullptr)), "1h40m 3/8");
  // A work session that runs past midnight: yesterday's figures are dropped
  // and only its minutes after midnight count.
  s.end_time = berlin(11, 0, 10);
  s.detail->stretch_start = berlin(10, 23, 45);
  EXPECT_EQ(render("{today} {today_sessions} {goal_percent}",
                   RunningStatus(s, berlin(11, 0, 5), nullptr)),
            "5m 0 0");
  // --daily-goal replaces the timer's goal; "off" takes it away.
  const std::optional<models::DailyGoal> two = models::ParseDailyGoal("2");
  const std::optional<models::DailyGoal> none;
  EXPECT_EQ(render("{goal}", RunningStatus(running(), berlin(10, 14, 1), &two)), "3/2");
  EXPECT_EQ(render("[{goal}]", RunningStatus(running(), berlin(10, 14, 1), &none)), "[]");
  // A status file of an older version knows no day: those fields stay empty.
  Status old = running();
  old.detail.reset();
  EXPECT_EQ(
      render("{label} {end} [{today}] [{percent}]", RunningStatus(old, berlin(10, 14, 1), nullptr)),
      "[Work 2/4] 02:25:00 PM [] []");
}

class ReportBarStatusTest : public StatusBarTest {
 protected:
  std::string report(const BarRequest& request) {
    std::ostringstream out;
    ui::ScopedOutput capture(out);
    ReportBarStatus(db_path, status_path, clock, request);
    return out.str();
  }
  BarRequest request(std::string format, std::string idle = "") {
    BarRequest r;
    r.format = StatusTemplate::Parse(format, "--format");
    if (!idle.empty()) r.idle_format = StatusTemplate::Parse(idle, "--idle-format");
    r.settings_path = (dir / "config.yml").string();
    return r;
  }

  pomly::testing::ScopedTempDir dir;
  pomly::testing::FakeClock clock{berlin(10, 14, 7, 55)};
  std::string db_path = (dir / "pomly.db").string();
  std::string status_path = (dir / "status.json").string();
};

TEST_F(ReportBarStatusTest, IdleReadsTheDayFromTheStoreAndTheGoalFromTheSettings) {
  // No database yet: an idle day of nothing, and no file is made.
  EXPECT_EQ(report(request("{label}", "{today} {today_sessions} [{goal}]")), "0m 0 []\n");
  EXPECT_FALSE(std::filesystem::exists(db_path));

  // Yesterday's late session reaches 30 minutes into today; one at 09:00.
  std::vector<store::SessionUpdate> updates;
  for (const auto& [start, minutes] : {std::pair{berlin(9, 23, 30), 60}, {berlin(10, 9, 0), 25}}) {
    models::Session s;
    s.start_time = start;
    s.end_time = start.Add(std::chrono::minutes(minutes));
    s.name = "Work session";
    s.timeline = {{s.start_time, s.end_time}};
    s.completed = true;
    updates.emplace_back(start, s);
  }
  store::NewClient(db_path)->UpdateSessions(updates);
  std::ofstream(dir / "config.yml") << "daily_goal: 1h\n";
  // A stale status file of a finished timer is not read.
  WriteStatusFile(status_path, running());
  EXPECT_EQ(report(request("{label}", "{today} {today_sessions} {goal}")), "55m 2 55m/1h\n");
  // Without an idle template the one template serves.
  EXPECT_EQ(report(request("<{kind}|{goal_percent}>")), "<idle|91>\n");
}

TEST_F(ReportBarStatusTest, WhileATimerHoldsTheStoreTheStatusFileAnswers) {
  auto timer = store::NewClient(db_path);
  WriteStatusFile(status_path, running());
  EXPECT_EQ(report(request("{label} {remaining} {today}")), "[Work 2/4] 17:05 1h47m\n");
  BarRequest json;
  json.json = true;
  json.goal_flag = "2";
  const std::string line = report(json);
  EXPECT_EQ(line.rfind(R"({"text":"[Work 2/4]: 17:05",)", 0), 0u) << line;
  EXPECT_NE(line.find(R"("goal":"3/2","goal_percent":100})"), std::string::npos) << line;

  // A status file that isn't one is an error while the store is held.
  std::ofstream(status_path) << "{not json";
  EXPECT_THROW(report(request("{label}")), Error);
}

}  // namespace
}  // namespace pomly::timer
