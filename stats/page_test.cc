// The page handler without sockets: how the query's dates are read and which
// periods the page answers.
#include "stats/page.h"

#include <gtest/gtest.h>

#include "internal/testing/fake_clock.h"
#include "internal/timeutil/calendar.h"

namespace pomly::stats {
namespace {

using timeutil::FormatRFC3339;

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

}  // namespace
}  // namespace pomly::stats
