/*
 * Checks the summing on one small table and the day counts at which the unit changes. The same
 * five rows are grouped under each unit in turn, so mixing up the ISO year and the calendar year
 * shows as a wrong label or total. Buckets are flattened to pairs first, so that a whole result is
 * compared at once.
 */
#include "stats/buckets.h"

#include <gtest/gtest.h>

namespace pomly::stats {
namespace {

using std::chrono::minutes;

// 30 Dec 2024 to 5 Jan 2025 is one ISO week (2025-W01), across two years and
// months; 29 Dec belongs to 2024-W52.
const Table kDaily = {
    {"2024-12-29", minutes(5)},  {"2024-12-30", minutes(10)}, {"2024-12-31", minutes(0)},
    {"2025-01-01", minutes(20)}, {"2025-01-05", minutes(40)},
};

// Durations become whole minutes, a fraction being cut off; the table holds whole minutes, so
// nothing is lost.
std::vector<std::pair<std::string, int64_t>> flat(const std::vector<Bucket>& buckets) {
  std::vector<std::pair<std::string, int64_t>> out;
  for (const Bucket& b : buckets) {
    out.emplace_back(b.label, std::chrono::duration_cast<minutes>(b.duration).count());
  }
  return out;
}

TEST(BucketsTest, SumsTheDailyTablePerUnit) {
  using Want = std::vector<std::pair<std::string, int64_t>>;
  EXPECT_EQ(flat(Buckets(kDaily, BucketUnit::kDay)), (Want{{"Sun 12-29", 5},
                                                           {"Mon 12-30", 10},
                                                           {"Tue 12-31", 0},
                                                           {"Wed 01-01", 20},
                                                           {"Sun 01-05", 40}}));
  // The second week joins both years: 10 + 0 + 20 + 40 = 70.
  EXPECT_EQ(flat(Buckets(kDaily, BucketUnit::kWeek)), (Want{{"2024-W52", 5}, {"2025-W01", 70}}));
  // December takes 5 + 10 + 0, January 20 + 40.
  EXPECT_EQ(flat(Buckets(kDaily, BucketUnit::kMonth)), (Want{{"Dec 2024", 15}, {"Jan 2025", 60}}));
  EXPECT_EQ(flat(Buckets(kDaily, BucketUnit::kYear)), (Want{{"2024", 15}, {"2025", 60}}));
  EXPECT_TRUE(Buckets({}, BucketUnit::kDay).empty());
}

TEST(BucketsTest, UnitGrowsWithThePeriod) {
  // Each bound is tested on both sides, as the last count of one unit and the first of the next.
  EXPECT_EQ(UnitForDays(1), BucketUnit::kDay);
  EXPECT_EQ(UnitForDays(31), BucketUnit::kDay);
  EXPECT_EQ(UnitForDays(32), BucketUnit::kWeek);
  EXPECT_EQ(UnitForDays(182), BucketUnit::kWeek);
  EXPECT_EQ(UnitForDays(183), BucketUnit::kMonth);
  EXPECT_EQ(UnitForDays(1096), BucketUnit::kMonth);
  EXPECT_EQ(UnitForDays(1097), BucketUnit::kYear);
}

}  // namespace
}  // namespace pomly::stats
