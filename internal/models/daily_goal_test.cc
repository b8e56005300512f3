/*
 * Checks goals from typed text through progress to JSON and back. The helpers build expected goals
 * and March 2024 instants, which the tests compare as whole values. Only the day-splitting test
 * needs a fixed time zone, so it alone uses the fixture.
 */
#include "internal/models/daily_goal.h"

#include <gtest/gtest.h>

#include "internal/testing/fake_clock.h"
#include "internal/testing/test_util.h"

namespace pomly::models {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using timeutil::Instant;
using timeutil::Zone;

Instant at(int day, int h, int m) {
  return Instant::FromCivil(2024, 3, day, h, m, 0, 0, Zone::Local());
}

// These leave the target of the other kind at zero, as the parser does; equality compares all
// fields, so a stray value there would fail the tests.
DailyGoal sessionsGoal(int64_t n) { return DailyGoal{DailyGoal::Kind::kSessions, {}, n}; }
DailyGoal timeGoal(timeutil::Duration d) { return DailyGoal{DailyGoal::Kind::kDuration, d, 0}; }

TEST(DailyGoalTest, ParsesCountsLengthsAndNoGoal) {
  EXPECT_EQ(ParseDailyGoal("8"), sessionsGoal(8));
  EXPECT_EQ(ParseDailyGoal("4h"), timeGoal(hours(4)));
  EXPECT_EQ(ParseDailyGoal("3h30m"), timeGoal(minutes(210)));
  EXPECT_EQ(ParseDailyGoal(""), std::nullopt);
  EXPECT_EQ(ParseDailyGoal("off"), std::nullopt);
}

TEST(DailyGoalTest, RefusesWhatIsNoGoal) {
  // "0" fails the minimum count and the eleven digits fail on length before conversion. The rest
  // aren't all digits and take the duration path, yet must end in the same message.
  for (std::string_view bad : {"0", "-3", "0h", "-1h", "4 hours", "2.5", "99999999999", "8x"}) {
    SCOPED_TRACE(bad);
    EXPECT_ERROR(ParseDailyGoal(bad),
                 fmt::format("invalid daily goal {:?}: use a length of work such as 4h or a "
                             "number of work sessions such as 8",
                             bad));
  }
}

// The zone member is built before the test body runs, so at() finds it in place. Berlin changes
// its clocks on 31 March 2024, which leaves the days used here at 24 hours.
class DayProgressTest : public ::testing::Test {
  pomly::testing::ScopedTimeZone tz_{"Europe/Berlin"};
};

// The 10th of March 2024, and a session that ran across its start:
//   9th 23:50 |----day 10 begins----| 00:15 (completed)   then 10:00-10:30 (abandoned)
TEST_F(DayProgressTest, CountsOnlyWhatLiesInsideTheDay) {
  Session late;
  late.start_time = at(9, 23, 50);
  late.end_time = at(10, 0, 15);
  late.timeline = {{at(9, 23, 50), at(10, 0, 15)}};
  late.completed = true;
  Session abandoned;
  abandoned.start_time = at(10, 10, 0);
  abandoned.end_time = at(10, 10, 30);
  // Two ten-minute stretches with a ten-minute pause between them: 20 minutes count, not 30.
  abandoned.timeline = {{at(10, 10, 0), at(10, 10, 10)}, {at(10, 10, 20), at(10, 10, 30)}};

  DayProgress day10;
  AddToDay(day10, late, at(10, 0, 0), at(11, 0, 0));
  AddToDay(day10, abandoned, at(10, 0, 0), at(11, 0, 0));
  // 15 minutes of the late session after midnight plus 20 of the abandoned one; only the late one
  // was completed.
  EXPECT_EQ(day10, (DayProgress{minutes(35), 1}));

  DayProgress day9;
  AddToDay(day9, late, at(9, 0, 0), at(10, 0, 0));
  // The ten minutes before midnight stay with the 9th, but the session ended on the 10th and isn't
  // counted here.
  EXPECT_EQ(day9, (DayProgress{minutes(10), 0}));
}

TEST(DailyGoalTest, ProgressTextPercentAndMet) {
  struct Case {
    DailyGoal goal;
    DayProgress p;
    std::string text;
    int64_t percent;
    bool met;
  };
  // Percentages are cut, not rounded: 125 of 240 minutes is 52.08 and gives 52, 45 of 240 is 18.75
  // and gives 18. One second short of 90 minutes must stay at 99, and the five sessions beside it
  // mustn't matter to a time goal.
  const Case cases[] = {
      {sessionsGoal(8), {hours(1), 3}, "3/8", 37, false},
      {sessionsGoal(8), {hours(9), 9}, "9/8", 100, true},
      {timeGoal(hours(4)), {minutes(125), 0}, "2h05m/4h", 52, false},
      {timeGoal(minutes(90)),
       {minutes(89) + std::chrono::seconds(59), 5},
       "1h29m/1h30m",
       99,
       false},
      {timeGoal(hours(4)), {hours(4), 0}, "4h/4h", 100, true},
      {timeGoal(hours(4)), {minutes(45), 0}, "45m/4h", 18, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ProgressText(c.goal, c.p), c.text);
    EXPECT_EQ(Percent(c.goal, c.p), c.percent);
    EXPECT_EQ(Met(c.goal, c.p), c.met);
  }
  EXPECT_EQ(WorkText(timeutil::Duration(0)), "0m");
}

TEST(DailyGoalTest, JsonFormRoundTripsAndRefusesNonsense) {
  for (const DailyGoal& g : {sessionsGoal(8), timeGoal(hours(4))}) {
    json::Writer w;
    Encode(w, g);
    const std::string text = w.Take();
    // Starts without a goal, so the comparison also fails if the callback never runs.
    std::optional<DailyGoal> back;
    json::ParseObject(R"({"g":)" + text + "}",
                      [&](std::string_view, json::Value& v) { back = DecodeDailyGoal(v); });
    EXPECT_EQ(back, g) << text;
  }
  json::Writer w;
  Encode(w, timeGoal(hours(4)));
  // Pins the exact text, since a round trip alone would still pass if writer and reader changed
  // together.
  EXPECT_EQ(w.Take(), R"({"kind":"duration","target":14400000000000})");

  // An unknown kind, a target below one, and a text where an object is expected.
  for (std::string_view bad :
       {R"({"kind":"hours","target":4})", R"({"kind":"sessions","target":0})", R"("8")"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(
        json::ParseObject(std::string(R"({"g":)") + std::string(bad) + "}",
                          [](std::string_view, json::Value& v) { (void)DecodeDailyGoal(v); }),
        Error);
  }
}

}  // namespace
}  // namespace pomly::models
