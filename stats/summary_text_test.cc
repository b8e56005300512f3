// The summary's parts that the command's tests don't reach: durations as
// text, and the goal and streak lines that the caller fills in.
#include "stats/summary_text.h"

#include <gtest/gtest.h>

#include "internal/ui/color.h"

namespace pomly::stats {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// The pairs sit on both sides of each change of format: 59 seconds still reads 0m, 599 minutes is
// the last to show minutes, and 630 minutes, exactly 10.5 hours, rounds up.
TEST(SummaryTextTest, HoursText) {
  const std::pair<timeutil::Duration, std::string> cases[] = {
      {seconds(0), "0m"},       {seconds(59), "0m"},
      {minutes(45), "45m"},     {minutes(60), "1h"},
      {minutes(106), "1h 46m"}, {minutes(599), "9h 59m"},
      {minutes(600), "10 h"},   {minutes(629), "10 h"},
      {minutes(630), "11 h"},  // rounded to the nearest hour
      {hours(667), "667 h"},
  };
  for (const auto& [d, want] : cases) EXPECT_EQ(HoursText(d), want) << d.count();
}

TEST(SummaryTextTest, GoalAndStreakLinesWhenTheCallerHasThem) {
  ui::ResetForTesting();
  // Colour codes around the headings would break the exact text matches below.
  ui::SetPlain(true);
  Report report;
  report.start_time = timeutil::Instant::FromCivil(2024, 3, 4, 0, 0, 0, 0, timeutil::Zone::UTC());
  report.end_time = report.start_time;
  // One date with no time and no sessions, hence 0m and 0.0 in the Per day line.
  report.aggregates.daily = {{"2024-03-04", minutes(0)}};
  SummaryOptions options;
  const std::string without = RenderSummary(report, options);
  EXPECT_EQ(without.find("Daily goal"), std::string::npos);
  EXPECT_EQ(without.find("Streak"), std::string::npos);
  options.goal = "2h a day";
  options.streak_days = 1;
  // Matching the three lines as one string also pins their order and column alignment; a streak of
  // 1 takes the singular.
  EXPECT_NE(RenderSummary(report, options)
                .find("Per day     0m, 0.0 completed, 0.0 abandoned\n"
                      "Daily goal  2h a day\n"
                      "Streak      1 day\n"),
            std::string::npos);
  options.streak_days = 12;
  EXPECT_NE(RenderSummary(report, options).find("Streak      12 days\n"), std::string::npos);
  // Plain mode outlives the test, and failed EXPECT checks still reach this reset.
  ui::ResetForTesting();
}

}  // namespace
}  // namespace pomly::stats
