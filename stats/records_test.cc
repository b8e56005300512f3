// The statistics read from the stored records give the report of the
// sessions the store's GetSessions gives, for records in the written form and
// others, and fail as it does on a record that doesn't decode.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "internal/testing/fake_clock.h"
#include "internal/testing/test_util.h"
#include "stats/stats.h"
#include "store/client.h"
#include "store/keys.h"
#include "store/test_fixtures.h"

namespace pomly::stats {
namespace {

using timeutil::Instant;

class StoredSessionsTest : public ::testing::Test {
 protected:
  std::string path() const { return (dir_ / "pomly.db").string(); }

  std::unique_ptr<store::DB> open(const store::testing::Records& records) {
    store::NewClient(path())->Close();
    store::testing::WriteRaw(path(), "sessions", records);
    return store::NewClient(path());
  }

  ::pomly::testing::ScopedTimeZone tz_{"Europe/Berlin"};
  ::pomly::testing::ScopedTempDir dir_;
};

// A stored record with the given members written as they are.
std::pair<std::string, std::string> record(std::string key, std::string rest) {
  return {key, R"({"start_time":")" + key + R"(",)" + rest};
}

TEST_F(StoredSessionsTest, ComputeFromStoreGivesTheReportOfTheScansSessions) {
  // Sessions of several zones and tag lists (some escaped, one only readable
  // by the full decoder), the last ones on the period's last day.
  store::testing::Records records;
  const char* tags[] = {"null",
                        "[]",
                        R"(["work"])",
                        R"(["a\u003cb","work"])",
                        R"(["\ud83d\ude00"])",
                        R"(["q\"uote\\","\\\""])",
                        "[\"bad \xff byte\",\"work\"]"};  // read as U+FFFD by the full decoder
  const char* offsets[] = {"+01:00", "+02:00", "Z", "-05:00"};
  for (int i = 0; i < 40; ++i) {
    const std::string day = fmt::format("2024-03-{:02}", 1 + i % 10);
    const std::string off = offsets[i % 4];
    const std::string start = fmt::format("{}T{:02}:{:02}:00{}", day, 8 + i % 15, i, off);
    const std::string end = fmt::format("{}T{:02}:{:02}:30{}", day, 9 + i % 15, i, off);
    records.push_back(record(
        start, R"("end_time":")" + end + R"(","name":"Work \"x\"","tags":)" +
                   tags[i % std::size(tags)] + R"(,"timeline":[{"start_time":")" + start +
                   R"(","end_time":")" + end + R"("}],"duration":1500000000000,"completed":)" +
                   (i % 3 ? "true" : "false") + "}"));
  }
  auto db = open(records);
  // With no tag filter, and with one that only some tag lists pass (one of
  // them only readable by the full decoder).
  const std::vector<std::string> no_tags, some_tags = {"work", "\U0001F600"};
  for (const std::vector<std::string>* tags : {&no_tags, &some_tags}) {
    for (const char* period_start : {"2024-03-03T00:00:00+01:00", ""}) {
      SCOPED_TRACE(::testing::Message() << period_start << " tags " << tags->size());
      ReportOptions options;
      options.filter.start_time = *period_start ? timeutil::ParseRFC3339(period_start) : Instant();
      options.filter.end_time = timeutil::ParseRFC3339("2024-03-10T23:59:59+01:00");
      if (!tags->empty()) options.filter.tags = *tags;
      const Report fast = Compute(*db, options);
      const Report slow = Compute(
          db->GetSessions(options.filter.start_time, options.filter.end_time, *tags), options);
      EXPECT_EQ(ToJSON(fast), ToJSON(slow));
      EXPECT_FALSE(fast.last_day_timeline.empty());
    }
  }
}

TEST_F(StoredSessionsTest, ARecordThatDoesNotDecodeFailsAsTheScanDoes) {
  // Damage in members the report doesn't use fails it too: the statistics
  // read the records unchecked, so they must notice it themselves.
  const std::string tail = R"("duration":1500000000000,"completed":true})";
  const std::string good_end = R"("end_time":"2024-03-10T09:25:00+01:00",)";
  const std::string timeline =
      R"("timeline":[{"start_time":"2024-03-10T09:00:00+01:00","end_time":"2024-03-10T09:25:00+01:00"}],)";
  const std::string damaged[] = {
      R"("end_time":"2024-03-10T25:00:00+01:00"})",
      R"("end_time":"2024-03-10T09:25:00+01:00","name":"Work","tags":null,)" + timeline +
          R"("duration":007,"completed":true})",
      good_end + R"("name":"W\qrk","tags":null,)" + timeline + tail,
      good_end + "\"name\":\"W\x01rk\",\"tags\":null," + timeline + tail,
      good_end + R"("name":"Work","tags":["a\x"],)" + timeline + tail,
      R"("end_time":"2024-02-30T09:25:00+01:00","name":"Work","tags":null,)" + timeline + tail,
  };
  for (const std::string& rest : damaged) {
    SCOPED_TRACE(rest);
    auto db = open({record("2024-03-10T09:00:00+01:00", rest)});
    config::FilterConfig filter;
    filter.end_time = timeutil::ParseRFC3339("2024-12-31T23:59:59+01:00");
    std::string want;
    try {
      (void)db->GetSessions(filter.start_time, filter.end_time, {});
      ADD_FAILURE() << "the scan read a damaged record";
      continue;
    } catch (const Error& e) {
      want = e.what();
    }
    // The error names the damaged record's key.
    EXPECT_EQ(want.rfind("record 2024-03-10T09:00:00+01:00: ", 0), 0u) << want;
    EXPECT_ERROR(Compute(*db, ReportOptions{filter}), want);
    db->Close();
  }
}

}  // namespace
}  // namespace pomly::stats
