// Sessions shared by the models' tests: a local clock on one day and a sample
// session whose stored form exercises every field.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "internal/models/session.h"
#include "internal/testing/fake_clock.h"
#include "internal/timeutil/instant.h"

namespace pomly::models::testing {

// An instant on the local clock; the tests set the local zone to Berlin.
inline timeutil::Instant local(int h, int m, int s, int64_t ns = 0, int day = 10, int month = 3) {
  return timeutil::Instant::FromCivil(2024, month, day, h, m, s, ns, timeutil::Zone::Local());
}

// Local times in these tests are written with Berlin's offsets.
class BerlinTest : public ::testing::Test {
  pomly::testing::ScopedTimeZone tz_{"Europe/Berlin"};
};

// A completed session that ran in two stretches, with tags that need escaping.
inline Session sample() {
  Session s;
  s.start_time = local(10, 0, 0);
  s.end_time = local(11, 15, 0, 500000000);
  s.name = std::string(kWork);
  s.tags = std::vector<std::string>{"maths", "r&d <1>"};
  s.timeline = {{local(10, 0, 0), local(10, 10, 0)},
                {local(11, 0, 0, 123456789), local(11, 15, 0, 500000000)}};
  s.duration = std::chrono::minutes(25);
  s.completed = true;
  return s;
}

}  // namespace pomly::models::testing
