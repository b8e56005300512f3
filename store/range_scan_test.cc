#include <gtest/gtest.h>

#include <algorithm>

#include "internal/testing/fake_clock.h"
#include "internal/testing/test_util.h"
#include "store/client.h"
#include "store/keys.h"
#include "store/test_fixtures.h"

namespace pomly::store {
namespace {

using std::chrono::minutes;
using timeutil::Instant;
using timeutil::Zone;
using Tags = std::optional<std::vector<std::string>>;

using testing::local;
using testing::WorkSession;

class SessionRecordsTest : public testing::StoreTest {
 protected:
  // Stores records as raw texts, as another program (or damage) may have.
  void putRaw(const testing::Records& records) {
    client_->Close();
    testing::WriteRaw(path(), kSessionsBucket, records);
    client_->Open();
  }

  std::vector<std::string> records(const Instant& start, const Instant& end,
                                   const std::vector<std::string>& tags = {}) {
    std::vector<std::string> out;
    client_->ForEachSession(
        start, end, tags, [&](const models::SessionRecordView& r) { out.emplace_back(r.text); },
        nullptr);
    return out;
  }

  // What the stream must give: the encoded sessions of GetSessions.
  std::vector<std::string> expected(const Instant& start, const Instant& end,
                                    const std::vector<std::string>& tags = {}) {
    std::vector<std::string> out;
    for (const auto& s : client_->GetSessions(start, end, tags)) {
      out.push_back(models::EncodeSession(s));
    }
    return out;
  }
};

// The stream selects what GetSessions selects, over the range's edges and
// the tag filter: records in the written form and others mixed.
TEST_F(SessionRecordsTest, GivesWhatGetSessionsGivesInTheWrittenForm) {
  put({
      WorkSession(local(10, 8, 0), minutes(60), Tags{{"a", "b"}}),  // runs into 08:30
      WorkSession(local(10, 10, 0, 0, 300000000), minutes(25), Tags{{"r&d"}}),
      WorkSession(local(10, 12, 0), minutes(25), Tags{std::vector<std::string>{}}),
      WorkSession(local(10, 23, 59, 59, 500000000), minutes(5), Tags{{"b"}}),
  });
  // Readable, but not as they would be written: blanks, member order, an
  // unknown member, +00:00, an escaped "é", an empty timeline array.
  putRaw({
      {"2024-03-10T09:00:00+01:00",
       R"( {"completed":true, "name":"Work session","start_time":"2024-03-10T08:00:00+00:00",)"
       R"("end_time":"2024-03-10T08:40:00.500Z","tags":["caf\u00e9","a"],"x":[1],"duration":5} )"},
      {"2024-03-10T11:00:00+01:00",
       R"({"start_time":"2024-03-10T11:00:00+01:00","end_time":"2024-03-10T11:25:00+01:00",)"
       R"("timeline":[],"tags":["b"]})"},
  });
  struct Case {
    const char* name;
    Instant start, end;
    std::vector<std::string> tags;
    size_t count;
  };
  const Case cases[] = {
      {"previous record runs into the range", local(10, 8, 30), local(10, 11, 0), {}, 4},
      {"previous record (not in the written form) runs into the range",
       local(10, 9, 30),
       local(10, 10, 30),
       {},
       2},
      {"previous record ended before the range", local(10, 9, 45), local(10, 23, 0), {}, 3},
      {"fraction after the end bound's second", local(10, 12, 0), local(10, 23, 59, 59), {}, 1},
      {"everything", Instant::Zero(), local(31, 0, 0), {}, 6},
      {"tags, each session once", Instant::Zero(), local(31, 0, 0), {"a", "b"}, 4},
      {"escaped tags match their text", Instant::Zero(), local(31, 0, 0), {"r&d", "café"}, 2},
      {"no match", Instant::Zero(), local(31, 0, 0), {"A", "caf"}, 0},
      {"empty range", local(12, 0, 0), local(13, 0, 0), {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> want = expected(c.start, c.end, c.tags);
    EXPECT_EQ(want.size(), c.count);
    EXPECT_EQ(records(c.start, c.end, c.tags), want);
  }
}

// Like GetSessions, the stream seeks to its range: it reads the records it
// gives and the one before them, nothing else, and decodes none of those
// that are in the written form.
TEST_F(SessionRecordsTest, ReadsOnlyTheRangeAndThePreviousRecord) {
  const Instant base = local(1, 0, 0);
  std::vector<models::Session> sessions;
  for (int i = 0; i < 5000; ++i) {
    sessions.push_back(WorkSession(base.Add(minutes(30) * i), minutes(25)));
  }
  put(std::move(sessions));
  struct Case {
    Instant start, end;
    size_t returned, read;
  };
  const Case cases[] = {
      {local(15, 10, 5), local(15, 12, 0), 5, 5},
      {local(15, 10, 27), local(15, 12, 0), 4, 5},
      {local(20, 0, 0), local(20, 23, 59, 59), 48, 49},
      {Instant::Zero(), local(1, 0, 59), 2, 2},
  };
  for (const Case& c : cases) {
    const uint64_t before = client_->session_decodes();
    EXPECT_EQ(records(c.start, c.end).size(), c.returned);
    EXPECT_EQ(client_->session_decodes() - before, c.read);
  }
}

// A damaged record in the range fails the scan where it is reached, and done
// is never called, so a listing that writes in done never prints part of a
// list; one outside the range is never read.
TEST_F(SessionRecordsTest, DamagedRecordFailsTheScanBeforeDone) {
  put({WorkSession(local(10, 9, 0), minutes(25)), WorkSession(local(10, 11, 0), minutes(25)),
       WorkSession(local(10, 12, 0), minutes(25))});
  putRaw({{"2024-03-10T10:00:00+01:00", R"({"completed":"yes"})"}});
  int seen = 0;
  bool done = false;
  EXPECT_ERROR(client_->ForEachSession(
                   local(10, 0, 0), local(10, 23, 0), {},
                   [&](const models::SessionRecordView&) { ++seen; }, [&] { done = true; }),
               R"(record 2024-03-10T10:00:00+01:00: member "completed": )"
               R"(expected a boolean, found a string)");
  EXPECT_EQ(seen, 1);
  EXPECT_FALSE(done);
  EXPECT_EQ(records(local(10, 11, 30), local(10, 23, 0)).size(), 1u);

  // An error thrown by the receiver ends the scan and comes out unchanged.
  EXPECT_ERROR(client_->ForEachSession(
                   local(10, 11, 30), local(10, 23, 0), {},
                   [](const models::SessionRecordView&) { throw Error("stop"); }, nullptr),
               "stop");
  client_->Close();
  EXPECT_ERROR(records(local(10, 0, 0), local(10, 1, 0)), "database not open");
}

// done sees every record's text still in place, those written again
// included, and is called for an empty range too.
TEST_F(SessionRecordsTest, DoneSeesEveryRecordTextAfterTheScan) {
  put({WorkSession(local(10, 9, 0), minutes(25), Tags{{"a"}})});
  putRaw({{"2024-03-10T10:00:00+01:00",
           R"({"start_time":"2024-03-10T10:00:00+01:00","tags":["a"],"completed":true})"}});
  const std::vector<std::string> tags = {"a"};
  for (const auto& [end, count] : {std::pair{local(10, 23, 0), 2u}, {local(10, 8, 0), 0u}}) {
    std::vector<std::string_view> texts;
    std::vector<std::string> at_done;
    client_->ForEachSession(
        local(10, 8, 0), end, tags,
        [&](const models::SessionRecordView& r) { texts.push_back(r.text); },
        [&] { at_done.assign(texts.begin(), texts.end()); });
    EXPECT_EQ(at_done, expected(local(10, 8, 0), end, tags));
    EXPECT_EQ(at_done.size(), count);
  }
}

// GetSessions reads each record as DecodeSession does, the zones of the
// instants included, whether the record is in the written form or not.
TEST_F(SessionRecordsTest, GetSessionsReadsEachRecordAsDecodeSessionDoes) {
  testing::Records raw = {
      // Winter and summer time of the local zone, and summer time's offset
      // in winter (a fixed offset, not the local zone).
      {"2024-03-10T09:00:00+01:00",
       R"({"start_time":"2024-03-10T09:00:00+01:00","end_time":"2024-03-10T09:25:00+01:00",)"
       R"("name":"Work session","tags":["work"],"timeline":[{"start_time":)"
       R"("2024-03-10T09:00:00+01:00","end_time":"2024-03-10T09:25:00+02:00"}],)"
       R"("duration":1500000000000,"completed":true})"},
      {"2024-07-01T09:00:00.123456789+02:00",
       R"({"start_time":"2024-07-01T09:00:00.123456789+02:00","end_time":"2024-07-01T09:25:00.5Z",)"
       R"("name":"Work \"session\"","tags":["a\u003cb \u0026 c\u003e","tab\there\\",)"
       R"("\u2028\u2029","x\u0001"],"timeline":null,"duration":-5,"completed":false})"},
      // Not in the written form: decoded, and written again to be handed on.
      {"2024-03-13T09:00:00-05:00",
       R"( {"completed": true, "tags": ["\u00e9", "\ud83d\ude00"], "end_time":)"
       R"("2024-03-13T09:25:00.500-05:00","start_time":"2024-03-13T09:00:00-05:00",)"
       R"("timeline":[{"end_time":"2024-03-13T09:25:00+00:00","start_time":null}]})"},
  };
  putRaw(raw);
  std::sort(raw.begin(), raw.end());  // the scan's order
  const Instant year_end = Instant::FromCivil(2024, 12, 31, 0, 0, 0, 0, Zone::Local());
  const auto sessions = client_->GetSessions(Instant::Zero(), year_end, {});
  ASSERT_EQ(sessions.size(), raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    SCOPED_TRACE(raw[i].second);
    const models::Session want = models::DecodeSession(raw[i].second);
    EXPECT_EQ(models::EncodeSession(sessions[i]), models::EncodeSession(want));
    const auto same_zone = [](const Instant& a, const Instant& b) {
      return a.Equal(b) && a.zone() == b.zone();
    };
    EXPECT_TRUE(same_zone(sessions[i].start_time, want.start_time));
    EXPECT_TRUE(same_zone(sessions[i].end_time, want.end_time));
    ASSERT_EQ(sessions[i].timeline.size(), want.timeline.size());
    for (size_t j = 0; j < want.timeline.size(); ++j) {
      EXPECT_TRUE(same_zone(sessions[i].timeline[j].start_time, want.timeline[j].start_time));
      EXPECT_TRUE(same_zone(sessions[i].timeline[j].end_time, want.timeline[j].end_time));
    }
  }
}

// The first session's start comes from its key alone: a damaged record
// doesn't hide it, and a key that isn't a time gives none.
TEST_F(SessionRecordsTest, FirstSessionStartReadsTheFirstKeyOnly) {
  EXPECT_EQ(client_->FirstSessionStart(), std::nullopt);
  put({WorkSession(local(10, 9, 0), minutes(25)), WorkSession(local(11, 9, 0), minutes(25))});
  putRaw({{"2024-03-09T10:00:00+01:00", "damaged"}});
  const std::optional<Instant> first = client_->FirstSessionStart();
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(first->Equal(local(9, 10, 0)));
  EXPECT_EQ(first->zone(), Zone::Local());
  putRaw({{"0000-not-a-time", "{}"}});
  EXPECT_EQ(client_->FirstSessionStart(), std::nullopt);
}

// A text that isn't well-formed UTF-8 (bytes from another program, or a lone
// surrogate escape) reads as U+FFFD; the listing goes on and hands the
// record over as it would be written now.
TEST_F(SessionRecordsTest, MalformedTextsReadAsReplacementCharacters) {
  put({WorkSession(local(10, 9, 0), minutes(25))});
  putRaw(
      {{"2024-03-10T10:00:00+01:00",
        "{\"start_time\":\"2024-03-10T10:00:00+01:00\",\"end_time\":\"2024-03-10T10:25:00+01:00\","
        "\"name\":\"Work session\",\"tags\":[\"r\xe9sum\xe9\",\"\\ud800x\"],\"timeline\":null,"
        "\"duration\":1500000000000,\"completed\":true}"}});
  const auto sessions = client_->GetSessions(local(10, 0, 0), local(10, 23, 0), {});
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(sessions[1].tags, (Tags{{"r\uFFFDsum\uFFFD", "\uFFFDx"}}));
  const std::vector<std::string> got = records(local(10, 0, 0), local(10, 23, 0));
  EXPECT_EQ(got, expected(local(10, 0, 0), local(10, 23, 0)));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_NE(got[1].find("\"tags\":[\"r\uFFFDsum\uFFFD\",\"\uFFFDx\"]"), std::string::npos)
      << got[1];
}

}  // namespace
}  // namespace pomly::store
