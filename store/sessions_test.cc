/*
 * Runs a Client on a database file in a temporary directory and checks what range scans, tag
 * filters, updates, deletions and paused timers give back. Most tests store records through the
 * client, read them again and compare key texts, so order, zone and fraction of a second are
 * checked together. The damage tests instead close the client, write raw records with the engine
 * and open it again, because the file must not be held by a client meanwhile. Expected keys are
 * written for the Berlin zone that the fixture sets, which is +01:00 on the March days used here.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "internal/testing/fake_clock.h"
#include "internal/testing/test_util.h"
#include "store/client.h"
#include "store/keys.h"
#include "store/test_fixtures.h"

namespace pomly::store {
namespace {

using timeutil::Instant;
using timeutil::Zone;

using testing::local;
using testing::WorkSession;

// Keys of these instants end in Z instead of an offset, which changes how a fraction of a second
// sorts against the whole second.
Instant utc(int day, int h, int m, int s, int64_t ns = 0) {
  return Instant::FromCivil(2024, 3, day, h, m, s, ns, Zone::UTC());
}

// Keeps the order of the input, so comparing the result with a list also checks the order in which
// the sessions were returned.
std::vector<std::string> keysOf(const std::vector<models::Session>& sessions) {
  std::vector<std::string> out;
  for (const auto& s : sessions) out.push_back(KeyText(s.start_time));
  return out;
}

using SessionsTest = testing::StoreTest;

TEST_F(SessionsTest, RangeScanFindsTheSessionsThatOverlapTheRange) {
  using std::chrono::minutes;
  put({
      WorkSession(local(9, 23, 0, 0), minutes(25)),
      WorkSession(local(10, 8, 0, 0), minutes(60)),  // runs into a range from 08:30
      WorkSession(local(10, 10, 0, 0, 300000000), minutes(25)),
      WorkSession(local(10, 12, 0, 0), minutes(25)),
      WorkSession(local(10, 23, 59, 59, 500000000), minutes(5)),
      WorkSession(utc(11, 23, 59, 59, 500000000), minutes(5)),
      WorkSession(local(12, 9, 0, 0), minutes(25)),
  });
  // A session of a fifth of a second, keyed within the second of a bound.
  models::Session blink = WorkSession(local(10, 14, 0, 0, 300000000), minutes(0));
  // WorkSession takes whole minutes only, so the end is moved by hand: from 14:00:00.3 to
  // 14:00:00.5.
  blink.end_time = local(10, 14, 0, 0, 500000000);
  put({blink});
  struct Case {
    const char* name;
    Instant start, end;
    std::vector<std::string> keys;
  };
  // Keys compare as text, and '+' sorts before '.', which sorts before 'Z'. So 23:59:59.5+01:00
  // lies after the bound 23:59:59+01:00 and is left out, while 23:59:59.5Z lies before 23:59:59Z
  // and is returned. The end bound is inclusive: a range up to 08:00:00 returns the session keyed
  // 08:00:00. The session just before the range counts only if it ends strictly after the start:
  // the one from 08:00 to 09:00 is returned for a start of 08:30, but not for 09:00.
  const Case cases[] = {
      {"previous session runs into the range",
       local(10, 8, 30, 0),
       local(10, 11, 0, 0),
       {"2024-03-10T08:00:00+01:00", "2024-03-10T10:00:00.3+01:00"}},
      {"previous session ended before the range",
       local(10, 9, 30, 0),
       local(10, 11, 0, 0),
       {"2024-03-10T10:00:00.3+01:00"}},
      {"previous session ends exactly at the start", local(10, 9, 0, 0), local(10, 9, 59, 0), {}},
      // The start bound loses its fraction, and a fraction sorts after the
      // whole second when the zone is written with a sign.
      {"fractions of the start bound are dropped",
       local(10, 10, 0, 0, 700000000),
       local(10, 11, 0, 0),
       {"2024-03-10T10:00:00.3+01:00"}},
      {"key within the start bound's second is in the range even when it ended before",
       local(10, 14, 0, 0, 700000000),
       local(10, 15, 0, 0),
       {"2024-03-10T14:00:00.3+01:00"}},
      {"fraction after the end bound's second (signed zone)",
       local(10, 15, 0, 0),
       local(10, 23, 59, 59),
       {}},
      {"end bound's fraction is dropped, not rounded",
       local(10, 12, 0, 0),
       local(10, 23, 59, 59, 999999999),
       {"2024-03-10T12:00:00+01:00", "2024-03-10T14:00:00.3+01:00"}},
      {"fraction before the end bound's second (zone Z)",
       utc(11, 23, 0, 0),
       utc(11, 23, 59, 59),
       {"2024-03-11T23:59:59.5Z"}},
      {"range before every session", local(1, 0, 0, 0), local(2, 0, 0, 0), {}},
      {"range from before the first session",
       local(1, 0, 0, 0),
       local(10, 8, 0, 0),
       {"2024-03-09T23:00:00+01:00", "2024-03-10T08:00:00+01:00"}},
      {"range after every session, last one still running",
       local(12, 9, 10, 0),
       local(20, 0, 0, 0),
       {"2024-03-12T09:00:00+01:00"}},
      {"range after every session", local(13, 0, 0, 0), local(20, 0, 0, 0), {}},
  };
  for (const Case& c : cases) {
    // The expectation below doesn't stop the loop, so the name tells which case failed.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(keysOf(client_->GetSessions(c.start, c.end, {})), c.keys);
  }
}

TEST_F(SessionsTest, TagFilterKeepsSessionsWithAnyWantedTagOnce) {
  using std::chrono::minutes;
  // The 11:00 session has no tag list at all and the 12:00 one has an empty list. Neither passes a
  // filter, and both are returned when no tag is wanted.
  put({
      WorkSession(local(10, 9, 0, 0), minutes(25), std::vector<std::string>{"a", "b"}),
      WorkSession(local(10, 10, 0, 0), minutes(25), std::vector<std::string>{"B"}),
      WorkSession(local(10, 11, 0, 0), minutes(25)),
      WorkSession(local(10, 12, 0, 0), minutes(25), std::vector<std::string>{}),
      WorkSession(local(10, 13, 0, 0), minutes(25), std::vector<std::string>{"c", "b"}),
  });
  struct Case {
    std::vector<std::string> tags;
    std::vector<std::string> keys;
  };
  // The 09:00 session carries both "a" and "b" and must still come back once. "B" finds only the
  // 10:00 session, since tags are compared with their case.
  const Case cases[] = {
      {{"a", "b"}, {"2024-03-10T09:00:00+01:00", "2024-03-10T13:00:00+01:00"}},
      {{"B"}, {"2024-03-10T10:00:00+01:00"}},
      {{"x"}, {}},
      {{},
       {"2024-03-10T09:00:00+01:00", "2024-03-10T10:00:00+01:00", "2024-03-10T11:00:00+01:00",
        "2024-03-10T12:00:00+01:00", "2024-03-10T13:00:00+01:00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.tags));
    EXPECT_EQ(keysOf(client_->GetSessions(local(10, 0, 0, 0), local(10, 23, 0, 0), c.tags)),
              c.keys);
  }
}

// The scan seeks to its range: on a large file it decodes the sessions it
// returns and the one just before them, nothing else.
TEST_F(SessionsTest, RangeScanDecodesOnlyWhatItReturnsPlusThePreviousRecord) {
  const Instant base = local(1, 0, 0, 0);
  std::vector<SessionUpdate> updates;
  // Session i starts 30 * i minutes after midnight on 1 March, so every day used below has
  // sessions on the hour and the half hour, each ending five minutes before the next starts.
  for (int i = 0; i < 50000; ++i) {
    // One 25-minute session every 30 minutes.
    models::Session s =
        WorkSession(base.Add(std::chrono::minutes(30) * i), std::chrono::minutes(25));
    updates.emplace_back(s.start_time, std::move(s));
  }
  client_->UpdateSessions(updates);

  struct Case {
    Instant start, end;
    size_t returned, decoded;
  };
  // In the last case the 20th holds 48 sessions, from 00:00 to 23:30. The one before them, at
  // 23:30 on the 19th, ended at 23:55 and is decoded only to check that, which makes 49.
  const Case cases[] = {
      // 10:05 to 12:00 on the 15th: sessions from 10:30 to 12:00, and the one
      // at 10:00 that ran past 10:05 already.
      {local(15, 10, 5, 0), local(15, 12, 0, 0), 5, 5},
      // From 10:27: the 10:00 session ended before, decoded only to check.
      {local(15, 10, 27, 0), local(15, 12, 0, 0), 4, 5},
      {local(20, 0, 0, 0), local(20, 23, 59, 59), 48, 49},
  };
  for (const Case& c : cases) {
    // The counter keeps running over the client's life, so each case looks at the difference. It
    // has to be read before the scan.
    const uint64_t before = client_->session_decodes();
    EXPECT_EQ(client_->GetSessions(c.start, c.end, {}).size(), c.returned);
    EXPECT_EQ(client_->session_decodes() - before, c.decoded);
  }
}

TEST_F(SessionsTest, UpdateGetAndDeleteSessions) {
  using std::chrono::minutes;
  const models::Session a =
      WorkSession(local(10, 9, 0, 0), minutes(25), std::vector<std::string>{"x"});
  // Five nanoseconds past the second, to show that the key keeps the full fraction.
  const models::Session b = WorkSession(local(10, 10, 0, 0, 5), minutes(25));
  // 11:00Z is 12:00 in Berlin, so this session's key differs from the text of the same instant in
  // local time.
  const models::Session c = WorkSession(utc(10, 11, 0, 0), minutes(50));
  put({a, b, c});
  EXPECT_EQ(
      keysOf(client_->GetSessions(local(1, 0, 0, 0), local(20, 0, 0, 0), {})),
      (std::vector<std::string>{"2024-03-10T09:00:00+01:00", "2024-03-10T10:00:00.000000005+01:00",
                                "2024-03-10T11:00:00Z"}));
  // Sessions are compared by their encoded text, which covers the encoded fields at once.
  EXPECT_EQ(models::EncodeSession(client_->GetSession(b.start_time)), models::EncodeSession(b));
  // The key is the text of the instant, zone included.
  EXPECT_EQ(models::EncodeSession(client_->GetSession(c.start_time.Local())),
            models::EncodeSession(models::Session{}));
  // Nothing is stored at this time: a missing key gives an empty Session, not an error.
  EXPECT_EQ(models::EncodeSession(client_->GetSession(local(11, 0, 0, 0))),
            models::EncodeSession(models::Session{}));

  // Replacing a record keeps one key; the map key decides where it goes.
  models::Session a2 = a;
  a2.tags = std::vector<std::string>{"y"};
  client_->UpdateSessions(std::vector<SessionUpdate>{{a.start_time, a2}});
  EXPECT_EQ(client_->GetSession(a.start_time).tags, a2.tags);

  // The second instant has no session. Deleting it must neither fail nor keep the other two from
  // being deleted.
  const std::vector<Instant> gone = {a.start_time, local(11, 0, 0, 0), c.start_time};
  client_->DeleteSessions(gone);
  EXPECT_EQ(keysOf(client_->GetSessions(local(1, 0, 0, 0), local(20, 0, 0, 0), {})),
            (std::vector<std::string>{"2024-03-10T10:00:00.000000005+01:00"}));
}

// The timer is stored under start, while session_key names the session it would resume. The cycle
// number serves the tests as a label to tell timers apart.
models::Timer timer(const Instant& start, const Instant& session_key, int64_t cycle = 1) {
  models::Timer t;
  t.start_time = start;
  t.paused_time = start.Add(std::chrono::hours(1));
  t.session_key = session_key;
  t.work_cycle = cycle;
  return t;
}

TEST_F(SessionsTest, DeletingASessionRemovesThePausedTimersThatPointAtIt) {
  using std::chrono::minutes;
  const models::Session s = WorkSession(local(10, 9, 0, 0), minutes(25));
  put({s, WorkSession(local(10, 10, 0, 0), minutes(25))});
  client_->UpdateTimer(timer(local(10, 8, 0, 0), s.start_time));
  // The same instant written in another zone still points at the session.
  client_->UpdateTimer(timer(local(10, 8, 30, 0), s.start_time.UTC()));
  // Points at the 10:00 session, which stays, so this timer must survive the deletion below.
  client_->UpdateTimer(timer(local(10, 8, 45, 0), local(10, 10, 0, 0)));

  client_->DeleteSessions(std::vector<Instant>{s.start_time});
  // A zero start time is how GetSession shows that nothing was found.
  EXPECT_TRUE(client_->GetSession(s.start_time).start_time.IsZero());
  const auto timers = client_->RetrievePausedTimers();
  ASSERT_EQ(timers.size(), 1u);
  EXPECT_EQ(KeyText(timers[0].start_time), "2024-03-10T08:45:00+01:00");
}

TEST_F(SessionsTest, ReplaceSessionsRemovesThenStoresInOneTransaction) {
  using std::chrono::minutes;
  // This session runs from 09:00 to 09:25 and the incoming one from 09:10 to 09:35. They overlap,
  // but their keys differ, so storing the new one alone would leave both in the file.
  const models::Session old = WorkSession(local(10, 9, 0, 0), minutes(25));
  const models::Session kept = WorkSession(local(10, 11, 0, 0), minutes(25));
  put({old, kept});
  client_->UpdateTimer(timer(local(10, 8, 0, 0), old.start_time));
  // The new session overlaps the old one under another key, and a second one
  // replaces the kept session under its own key.
  const models::Session incoming = WorkSession(local(10, 9, 10, 0), minutes(25));
  models::Session retagged = kept;
  retagged.tags = std::vector<std::string>{"deep"};
  client_->ReplaceSessions(
      std::vector<Instant>{old.start_time},
      std::vector<SessionUpdate>{{incoming.start_time, incoming}, {retagged.start_time, retagged}});
  EXPECT_EQ(keysOf(client_->GetSessions(local(1, 0, 0, 0), local(20, 0, 0, 0), {})),
            (std::vector<std::string>{"2024-03-10T09:10:00+01:00", "2024-03-10T11:00:00+01:00"}));
  // The retagged session replaced the kept one in place: the key list above has a single entry for
  // 11:00.
  EXPECT_EQ(client_->GetSession(kept.start_time).tags, retagged.tags);
  // The paused timer of the removed session went with it.
  EXPECT_ERROR(client_->RetrievePausedTimers(), kErrNoPausedTimers);
}

TEST_F(SessionsTest, DamagedRecordsFailTheOperationAndChangeNothing) {
  using std::chrono::minutes;
  const std::string db = (dir_ / "pomly.db").string();
  const models::Session s = WorkSession(local(10, 9, 0, 0), minutes(25));
  put({s});
  // Closed so that the raw writes can open the file; they give up after 200 ms if it is still
  // locked.
  client_->Close();
  testing::WriteRaw(db, "sessions", {{"2024-03-10T10:00:00+01:00", R"({"completed":"yes"})"}});
  testing::WriteRaw(db, "timers", {{"2024-03-10T08:00:00+01:00", R"({"work_cycle":1.5})"}});
  // Taken after the damage is written, so the comparison at the end shows only what the client's
  // own calls changed.
  const testing::Dump before = testing::ReadAll(db);
  client_->Open();

  // A damaged session's error names the key it lies under.
  const std::string bad_session =
      R"(record 2024-03-10T10:00:00+01:00: member "completed": expected a boolean, found a string)";
  EXPECT_ERROR(client_->GetSession(local(10, 10, 0, 0)), bad_session);
  EXPECT_ERROR(client_->GetSessions(local(10, 0, 0, 0), local(10, 23, 0, 0), {}), bad_session);
  // The range ends at 09:30, before the damaged key at 10:00, so the scan never decodes that
  // record and succeeds.
  EXPECT_EQ(client_->GetSessions(local(10, 0, 0, 0), local(10, 9, 30, 0), {}).size(), 1u);
  EXPECT_ERROR(client_->RetrievePausedTimers(),
               R"(member "work_cycle": expected an integer, found a number)");
  // Deleting two sessions stops at the damaged timer: neither is deleted.
  EXPECT_THROW(client_->DeleteSessions(std::vector<Instant>{s.start_time, local(10, 10, 0, 0)}),
               Error);
  // The dump opens the file itself, so the client has to let go of it first.
  client_->Close();
  EXPECT_EQ(testing::ReadAll(db), before);
}

// The key in a damaged record's error is shown as it lies, except bytes that
// aren't printable ASCII: a damaged file must not write control sequences
// to the terminal.
TEST_F(SessionsTest, DamagedRecordErrorShowsItsKeyPrintably) {
  const std::string db = (dir_ / "pomly.db").string();
  client_->Close();
  // The backslash is printable, yet it is expected as \x5c, so that an escape in the message can't
  // be confused with the same characters in a key. The "[2J" after the escape byte is plain text
  // and stays as it is.
  testing::WriteRaw(db, "sessions",
                    {{"2024-03-10T10:00:00\x1b[2J\\\xff", R"({"completed":"yes"})"}});
  client_->Open();
  EXPECT_ERROR(client_->GetSessions(local(10, 0, 0, 0), local(10, 23, 0, 0), {}),
               R"(record 2024-03-10T10:00:00\x1b[2J\x5c\xff: member "completed": )"
               R"(expected a boolean, found a string)");
}

TEST_F(SessionsTest, PausedTimersComeBackNewestFirstAndCanBeDeleted) {
  // The store is new and holds no timer yet; having none is reported as an error, not as an empty
  // list.
  EXPECT_ERROR(client_->RetrievePausedTimers(), kErrNoPausedTimers);
  try {
    (void)client_->RetrievePausedTimers();
  } catch (const Error& e) {
    EXPECT_EQ(e.code(), Code::kNotFound);
  }
  client_->UpdateTimer(timer(local(10, 9, 0, 0), local(10, 9, 0, 0), 1));
  client_->UpdateTimer(timer(local(12, 9, 0, 0), local(12, 9, 30, 0), 2));
  // Saved after the timer of the 12th although it starts earlier, so the order checked below must
  // come from the keys and not from the order of saving.
  client_->UpdateTimer(timer(local(11, 9, 0, 0), local(11, 9, 0, 0), 3));
  // Saving a timer again replaces its record.
  client_->UpdateTimer(timer(local(11, 9, 0, 0), local(11, 10, 0, 0), 4));

  auto timers = client_->RetrievePausedTimers();
  std::vector<int64_t> cycles;
  for (const auto& t : timers) cycles.push_back(t.work_cycle);
  // Cycle 2 belongs to the 12th, 4 to the 11th and 1 to the 10th. Cycle 3 is gone because the
  // second save for the 11th took its key.
  EXPECT_EQ(cycles, (std::vector<int64_t>{2, 4, 1}));
  EXPECT_EQ(models::EncodeTimer(timers[0]),
            models::EncodeTimer(timer(local(12, 9, 0, 0), local(12, 9, 30, 0), 2)));

  client_->DeleteTimer(local(12, 9, 0, 0));
  client_->DeleteTimer(local(13, 9, 0, 0));  // absent: no error
  EXPECT_EQ(client_->RetrievePausedTimers().size(), 2u);
  client_->DeleteAllTimers();
  EXPECT_ERROR(client_->RetrievePausedTimers(), kErrNoPausedTimers);
}

}  // namespace
}  // namespace pomly::store
