/*
 * Runs PlanImport on small stores and imports within a single day and checks the counts, the
 * conflict texts and the start times to remove and store. Helpers build a session from a clock
 * time and a length, then turn it into the stored or the incoming form, both with the same
 * encoder, so equal sessions have equal records. Nothing is written to a database; a second import
 * is simulated by feeding the first plan back in as the store.
 */
#include "exchange/merge.h"

#include <gtest/gtest.h>

#include "internal/testing/fake_clock.h"
#include "internal/testing/test_util.h"
#include "store/keys.h"

namespace pomly::exchange {
namespace {

using timeutil::Instant;
using timeutil::Zone;

// A session of the day from h:m, len minutes long, its record marked by tag.
models::Session session(int h, int m, int len, std::string tag = "t") {
  models::Session s;
  s.start_time = Instant::FromCivil(2024, 3, 10, h, m, 0, 0, Zone::Local());
  s.end_time = s.start_time.Add(std::chrono::minutes(len));
  s.name = "Work session";
  // The tag changes the record but not the key, which makes "another record under the same key"
  // easy to build.
  s.tags = std::vector<std::string>{std::move(tag)};
  s.timeline = {{s.start_time, s.end_time}};
  s.duration = std::chrono::minutes(len);
  s.completed = true;
  return s;
}

StoredSession stored(const models::Session& s) {
  const std::string record = models::EncodeSession(s);
  // Goes through the written text and back, so the time carries the offset it would have in a
  // stored record.
  auto time = [](const Instant& t) {
    return timeutil::ReadRFC3339(timeutil::FormatRFC3339Nano(t)).time;
  };
  return {store::KeyText(s.start_time), record, time(s.start_time), time(s.end_time)};
}

Incoming incoming(const models::Session& s, std::string origin) {
  return {s, models::EncodeSession(s), std::move(origin)};
}

std::vector<std::string> keys(const std::vector<store::SessionUpdate>& updates) {
  std::vector<std::string> out;
  // The date and the T take 11 characters, so substr(11, 5) cuts "09:25" out of
  // "2024-03-10T09:25:00+01:00".
  for (const auto& [start, s] : updates) out.push_back(store::KeyText(start).substr(11, 5));
  return out;
}

std::vector<std::string> keys(const std::vector<Instant>& times) {
  std::vector<std::string> out;
  for (const auto& t : times) out.push_back(store::KeyText(t).substr(11, 5));
  return out;
}

class MergeTest : public ::testing::Test {
 protected:
  pomly::testing::ScopedTimeZone tz_{"Europe/Berlin"};
};

// The store holds 09:00-09:25 and 10:00-10:25:
//
//   stored     [09:00 ... 09:25]       [10:00 ... 10:25]
//   incoming   same record: present    other record, same key: conflict
//              [09:25-09:50] touches: added
//              [10:20 ... 10:45] overlaps: conflict
//              [11:00-11:25] new: added, and [11:10-11:35] then overlaps it
TEST_F(MergeTest, EveryKindOfOutcome) {
  const std::vector<StoredSession> store = {stored(session(9, 0, 25)), stored(session(10, 0, 25))};
  const std::vector<Incoming> in = {
      incoming(session(9, 0, 25), "f:1"),  incoming(session(10, 0, 25, "other"), "f:2"),
      incoming(session(9, 25, 25), "f:3"), incoming(session(10, 20, 25), "f:4"),
      incoming(session(11, 0, 25), "f:5"), incoming(session(11, 10, 25), "g:1"),
  };
  // Without replace a conflicting session never enters the planned state. That is why 10:20 is
  // reported against the stored 10:00 and not against the one from f:2.
  const ImportPlan plan = PlanImport(store, in, false);
  EXPECT_EQ(plan.added, 2u);
  EXPECT_EQ(plan.present, 1u);
  // Conflicts come in input order: f:2, f:4, g:1.
  ASSERT_EQ(plan.conflicts.size(), 3u);
  EXPECT_EQ(plan.conflicts[0].key, "2024-03-10T10:00:00+01:00");
  EXPECT_EQ(plan.conflicts[0].origin, "f:2");
  EXPECT_EQ(plan.conflicts[0].why, "a different session is stored under this key");
  EXPECT_EQ(plan.conflicts[1].why, "overlaps the stored session 2024-03-10T10:00:00+01:00");
  EXPECT_EQ(plan.conflicts[2].why, "overlaps 2024-03-10T11:00:00+01:00 imported from f:5");
  EXPECT_TRUE(plan.removed.empty());
  // These come in key order, and 09:00 is missing because it was already present.
  EXPECT_EQ(keys(plan.stored), (std::vector<std::string>{"09:25", "11:00"}));

  // With replace, each conflicting session takes the place of what it
  // conflicts with: 10:00 is rewritten, then 10:20 removes it again, and
  // 11:10 drops 11:00, which was never stored.
  const ImportPlan replaced = PlanImport(store, in, true);
  // Replacing doesn't hide a conflict: the same three are still listed.
  EXPECT_EQ(replaced.conflicts.size(), 3u);
  // The 10:00 that f:2 brought took over a key the store already has, so dropping it must still
  // remove the stored record.
  EXPECT_EQ(keys(replaced.removed), (std::vector<std::string>{"10:00"}));
  EXPECT_EQ(keys(replaced.stored), (std::vector<std::string>{"09:25", "10:20", "11:10"}));
}

TEST_F(MergeTest, ImportingTheSameSessionsTwiceFindsThemPresent) {
  const std::vector<Incoming> in = {incoming(session(9, 0, 25), "f:1"),
                                    incoming(session(10, 0, 25), "f:2"),
                                    incoming(session(9, 0, 25), "g:1")};
  const ImportPlan first = PlanImport({}, in, false);
  EXPECT_EQ(first.added, 2u);
  // Present counts repeats within the import too, not only what the store held before.
  EXPECT_EQ(first.present, 1u);  // the second file repeats the first
  std::vector<StoredSession> now;
  // Acts as if the first plan had been written to the store.
  for (const auto& [start, s] : first.stored) now.push_back(stored(s));
  const ImportPlan second = PlanImport(now, in, false);
  EXPECT_EQ(second.added, 0u);
  // All three count, since g:1 matches the same stored record as f:1.
  EXPECT_EQ(second.present, 3u);
  EXPECT_TRUE(second.stored.empty());
}

TEST_F(MergeTest, SameMomentInAnotherZoneIsAnOverlapAndAnOpenSessionStillCollides) {
  // The same moment written in UTC has another key text, 08:00:00Z, so the match by key misses it
  // and the overlap search must find it.
  models::Session utc = session(9, 0, 25);
  utc.start_time = utc.start_time.UTC();
  utc.end_time = utc.end_time.UTC();
  utc.timeline = {{utc.start_time, utc.end_time}};
  // The zero end lies before the start, so the span becomes one nanosecond from 09:10, which falls
  // inside 09:00-09:25.
  models::Session open = session(9, 10, 0);
  open.end_time = Instant::Zero();
  const ImportPlan plan =
      PlanImport(std::vector<StoredSession>{stored(session(9, 0, 25))},
                 std::vector<Incoming>{incoming(utc, "f:1"), incoming(open, "f:2")}, false);
  ASSERT_EQ(plan.conflicts.size(), 2u);
  EXPECT_EQ(plan.conflicts[0].key, "2024-03-10T08:00:00Z");
  EXPECT_EQ(plan.conflicts[0].why, "overlaps the stored session 2024-03-10T09:00:00+01:00");
  // The session from f:1 was skipped, so only the stored one is named.
  EXPECT_EQ(plan.conflicts[1].why, "overlaps the stored session 2024-03-10T09:00:00+01:00");
}

}  // namespace
}  // namespace pomly::exchange
