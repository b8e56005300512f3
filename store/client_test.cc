#include "store/client.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "internal/log/log.h"
#include "internal/testing/fake_clock.h"
#include "internal/testing/test_util.h"
#include "store/keys.h"
#include "store/test_fixtures.h"

namespace pomly::store {
namespace {

using testing::Dump;
using testing::ReadAll;
using testing::Records;
using testing::WriteRaw;

// The message of a log record and everything after its "pid" member.
std::string summary(const std::string& record) {
  const size_t msg = record.find(R"("msg":)");
  const size_t pid = record.find(R"(,"pid":)");
  const size_t rest = record.find(',', pid + 1);
  std::string out = record.substr(msg, pid - msg);
  if (rest != std::string::npos) out += record.substr(rest, record.size() - rest - 1);
  return out;
}

std::vector<std::string> summaries(const log::ScopedCapture& capture) {
  std::vector<std::string> out;
  for (const std::string& r : capture.Records()) out.push_back(summary(r));
  return out;
}

class ClientTest : public ::testing::Test {
 protected:
  std::string path() const { return (dir_ / "pomly.db").string(); }
  pomly::testing::ScopedTimeZone tz_{"Europe/Berlin"};
  pomly::testing::ScopedTempDir dir_;
};

TEST_F(ClientTest, NewFileGetsBucketsAndCurrentVersion) {
  log::ScopedCapture capture;
  auto client = NewClient(path());
  EXPECT_EQ(summaries(capture),
            (std::vector<std::string>{
                R"("msg":"running db migrations to v1.4.0 format")",
                R"("msg":"updating db version","previous_version":"","new_version":"v1.4.2"})"}));
  client->Close();
  EXPECT_EQ(ReadAll(path()),
            (Dump{{"pomly", {{"version", "v1.4.2"}}}, {"sessions", {}}, {"timers", {}}}));
  EXPECT_EQ(std::filesystem::status(path()).permissions() & std::filesystem::perms::all,
            pomly::testing::ShownPerms(std::filesystem::perms::owner_read |
                                       std::filesystem::perms::owner_write));
}

// Files with a version are never converted: their sessions stay as they are.
TEST_F(ClientTest, VersionRecordDecidesBetweenNothingUpdateAndConversion) {
  const std::string old_session =
      R"({"start_time":"2024-03-10T09:00:00+01:00","end_time":"2024-03-10T09:25:00+01:00",)"
      R"("name":"Work session","tags":null,"timeline":null,"duration":25,"completed":true})";
  struct Case {
    std::string version;
    std::vector<std::string> logs;
  };
  const Case cases[] = {
      {"v1.4.2", {}},
      {"v1.4.1",
       {R"("msg":"updating db version","previous_version":"v1.4.1","new_version":"v1.4.2"})"}},
      {"v9", {R"("msg":"updating db version","previous_version":"v9","new_version":"v1.4.2"})"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    std::filesystem::remove(path());
    WriteRaw(path(), "sessions", {{"2024-03-10T09:00:00+01:00", old_session}});
    WriteRaw(path(), "timers", {{"2024-03-10T09:00:00+01:00", "{}"}});
    WriteRaw(path(), "pomly", {{"version", c.version}});
    log::ScopedCapture capture;
    NewClient(path())->Close();
    EXPECT_EQ(summaries(capture), c.logs);
    EXPECT_EQ(ReadAll(path()), (Dump{{"pomly", {{"version", "v1.4.2"}}},
                                     {"sessions", {{"2024-03-10T09:00:00+01:00", old_session}}},
                                     {"timers", {{"2024-03-10T09:00:00+01:00", "{}"}}}}));
  }
}

// A file from before the 1.4.0 format: lengths in minutes, keys of other
// forms, paused timers, no version record (and here no "pomly" bucket).
TEST_F(ClientTest, ConvertsPre140FileOnceAndCompletely) {
  WriteRaw(
      path(), "sessions",
      {
          {"2024-03-10T09:00:00+01:00",
           R"({"start_time":"2024-03-10T09:00:00+01:00","end_time":"2024-03-10T09:25:00+01:00",)"
           R"("name":"Work session","tags":["maths"],"timeline":[{"start_time":)"
           R"("2024-03-10T09:00:00+01:00","end_time":"2024-03-10T09:25:00+01:00"}],)"
           R"("duration":25,"completed":true})"},
          // Its new key sorts between this key and the next one: the
          // walk must not come back to it and convert it twice.
          {"2024-03-11 10:30:00 +0100 CET",
           R"({ "duration" : 50, "completed" : false, "name" : "Work session", )"
           R"("start_time" : "2024-03-11T10:30:00.25+01:00", "legacy": 1 })"},
          {"2024-03-12T07:00:00Z",
           R"({"start_time":"2024-03-12T08:00:00+01:00","end_time":"2024-03-12T08:05:00+01:00",)"
           R"("name":"Work session","tags":[],"timeline":null,"duration":5,"completed":true})"},
      });
  WriteRaw(path(), "timers",
           {{"2024-03-10T08:00:00+01:00", R"({"opts":null,"work_cycle":2})"},
            {"2024-03-11T08:00:00+01:00", "not even json"}});

  log::ScopedCapture capture;
  NewClient(path())->Close();
  EXPECT_EQ(summaries(capture),
            (std::vector<std::string>{
                R"("msg":"running db migrations to v1.4.0 format")",
                R"("msg":"updating db version","previous_version":"","new_version":"v1.4.2"})"}));
  const Dump converted{
      {"pomly", {{"version", "v1.4.2"}}},
      {"sessions",
       {
           {"2024-03-10T09:00:00+01:00",
            R"({"start_time":"2024-03-10T09:00:00+01:00","end_time":"2024-03-10T09:25:00+01:00",)"
            R"("name":"Work session","tags":["maths"],"timeline":[{"start_time":)"
            R"("2024-03-10T09:00:00+01:00","end_time":"2024-03-10T09:25:00+01:00"}],)"
            R"("duration":1500000000000,"completed":true})"},
           {"2024-03-11T10:30:00.25+01:00",
            R"({"start_time":"2024-03-11T10:30:00.25+01:00","end_time":"0001-01-01T00:00:00Z",)"
            R"("name":"Work session","tags":null,"timeline":null,"duration":3000000000000,)"
            R"("completed":false})"},
           {"2024-03-12T08:00:00+01:00",
            R"({"start_time":"2024-03-12T08:00:00+01:00","end_time":"2024-03-12T08:05:00+01:00",)"
            R"("name":"Work session","tags":[],"timeline":null,"duration":300000000000,)"
            R"("completed":true})"},
       }},
      {"timers", {}},
  };
  EXPECT_EQ(ReadAll(path()), converted);

  // A second open finds the current version and changes nothing.
  log::ScopedCapture again;
  NewClient(path())->Close();
  EXPECT_TRUE(again.Records().empty());
  EXPECT_EQ(ReadAll(path()), converted);
}

TEST_F(ClientTest, FailedConversionLeavesFileAsItWasAndReleasesIt) {
  const Records sessions = {
      {"2024-03-10T09:00:00+01:00", R"({"duration":25})"},
      {"2024-03-10T10:00:00+01:00", R"({"duration":"25"})"},
  };
  WriteRaw(path(), "sessions", sessions);
  WriteRaw(path(), "timers", {{"2024-03-10T08:00:00+01:00", "{}"}});
  WriteRaw(path(), "pomly", {});
  const Dump before = ReadAll(path());
  EXPECT_ERROR(NewClient(path()), R"(record 2024-03-10T10:00:00+01:00: member "duration": )"
                                  R"(expected an integer, found a string)");
  EXPECT_EQ(ReadAll(path()), before);
}

// A file without its version record whose lengths are already nanoseconds
// (the record was lost, say) must not be multiplied into wrapped values: the
// conversion fails on the first length whose product doesn't fit, and the
// records stay as they were, paused timers included.
TEST_F(ClientTest, ConversionRefusesALengthThatOverflowsAsNanoseconds) {
  const auto record = [](std::string_view start, std::string_view duration) {
    return fmt::format(R"({{"start_time":"{}","duration":{}}})", start, duration);
  };
  const struct {
    const char* duration;
    const char* error;  // empty: converts
  } cases[] = {
      {"153722867", ""},  // the longest length that fits: 292 years
      {"-153722867", ""},
      {"153722868", "153722868"},
      {"-153722868", "-153722868"},
      {"1500000000000", "1500000000000"},  // 25 minutes already in nanoseconds
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.duration);
    std::filesystem::remove(path());
    WriteRaw(path(), "sessions",
             {{"2024-03-10T08:00:00+01:00", record("2024-03-10T08:00:00+01:00", "25")},
              {"2024-03-10T09:00:00+01:00", record("2024-03-10T09:00:00+01:00", c.duration)}});
    WriteRaw(path(), "timers", {{"2024-03-10T08:00:00+01:00", "{}"}});
    WriteRaw(path(), "pomly", {});
    const Dump before = ReadAll(path());
    if (std::string_view(c.error).empty()) {
      NewClient(path())->Close();
      const std::string stored = ReadAll(path())["sessions"]["2024-03-10T09:00:00+01:00"];
      EXPECT_NE(stored.find(fmt::format(R"("duration":{}000000000,)", std::stoll(c.duration) * 60)),
                std::string::npos)
          << stored;
    } else {
      EXPECT_ERROR(NewClient(path()),
                   fmt::format("unable to convert the session stored under "
                               "2024-03-10T09:00:00+01:00 to the 1.4.0 format: its length of {} "
                               "minutes is too large to hold in nanoseconds; nothing was converted",
                               c.error));
      EXPECT_EQ(ReadAll(path()), before);
    }
  }
}

TEST_F(ClientTest, SecondInstanceIsToldTheStoreIsTakenAfterAboutOneSecond) {
  auto first = NewClient(path());
  const auto started = std::chrono::steady_clock::now();
  try {
    (void)NewClient(path());
    ADD_FAILURE() << "second open succeeded";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), kErrAlreadyRunning);
    EXPECT_TRUE(IsCode(e, Code::kTimeout));
  }
  // The wait is for the lock, not a quick failure.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));

  // The same through Open of a client that let go of the file meanwhile.
  first->Close();
  auto third = NewClient(path());
  EXPECT_NO_THROW(third->Close());
  EXPECT_NO_THROW(first->Open());
  third = nullptr;
  EXPECT_ERROR(NewClient(path()), kErrAlreadyRunning);
}

// The status command's look at the store: read-only, never waiting on a
// holder for longer than asked, and never creating or preparing the file.
TEST_F(ClientTest, ReaderSeesSessionsButNeverWaitsOnAHolderNorCreatesTheFile) {
  EXPECT_THROW(
      {
        try {
          (void)OpenReader(path(), std::chrono::milliseconds(1));
        } catch (const Error& e) {
          EXPECT_EQ(e.code(), Code::kNotFound);
          throw;
        }
      },
      Error);
  EXPECT_FALSE(std::filesystem::exists(path()));

  models::Session s;
  s.start_time = timeutil::Instant::FromCivil(2024, 3, 10, 9, 0, 0, 0, timeutil::Zone::Local());
  s.end_time = s.start_time.Add(std::chrono::minutes(25));
  s.name = "Work session";
  s.timeline = {{s.start_time, s.end_time}};
  {
    auto writer = NewClient(path());
    const SessionUpdate update{s.start_time, s};
    writer->UpdateSessions(std::span(&update, 1));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(OpenReader(path(), std::chrono::milliseconds(1)), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
  }
  const Dump before = ReadAll(path());
  auto reader = OpenReader(path(), std::chrono::milliseconds(1));
  ASSERT_NE(reader, nullptr);
  const auto found = reader->GetSessions(s.start_time, s.end_time, {});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0].end_time.Equal(s.end_time));
  EXPECT_THROW(reader->DeleteAllTimers(), Error);
  reader = nullptr;
  EXPECT_EQ(ReadAll(path()), before);
}

TEST_F(ClientTest, OtherOpenFailuresPassUnchanged) {
  {
    std::ofstream garbage(path(), std::ios::binary);
    garbage << std::string(16384, 'x');
  }
  std::string engine_error;
  try {
    (void)engine::DB::Open(path());
  } catch (const Error& e) {
    engine_error = e.what();
  }
  ASSERT_FALSE(engine_error.empty());
  EXPECT_ERROR(NewClient(path()), engine_error);
}

TEST_F(ClientTest, ClosedClientRefusesWorkUntilOpenedAgain) {
  auto client = NewClient(path());
  models::Timer timer;
  timer.start_time = timeutil::Instant::FromCivil(2024, 3, 10, 9, 0, 0, 0, timeutil::Zone::Local());
  client->UpdateTimer(timer);
  client->Close();
  EXPECT_NO_THROW(client->Close());

  const timeutil::Instant t = timer.start_time;
  const SessionUpdate update{t, models::Session{}};
  EXPECT_ERROR(client->GetSession(t), "database not open");
  EXPECT_ERROR(client->GetSessions(t, t, {}), "database not open");
  EXPECT_ERROR(client->UpdateSessions({&update, 1}), "database not open");
  EXPECT_ERROR(client->UpdateTimer(timer), "database not open");
  EXPECT_ERROR(client->DeleteSessions({&t, 1}), "database not open");
  EXPECT_ERROR(client->DeleteTimer(t), "database not open");
  EXPECT_ERROR(client->DeleteAllTimers(), "database not open");
  EXPECT_ERROR(client->RetrievePausedTimers(), "database not open");

  // Another process may use the file while this client has let go of it.
  EXPECT_NO_THROW(NewClient(path())->Close());

  client->Open();
  ASSERT_EQ(client->RetrievePausedTimers().size(), 1u);
  // Opening an open client takes the file again rather than waiting on itself.
  EXPECT_NO_THROW(client->Open());
  EXPECT_EQ(client->RetrievePausedTimers().size(), 1u);
}

// A sync tool replaces the file by renaming another over it while a client
// has it open (a timer counting down): the next write goes to the file the
// path names now, never to the replaced one, which nothing can read any more.
// The same when the file was removed: a new one is made at the path.
TEST_F(ClientTest, WritesFollowAFileReplacedOrRemovedWhileOpen) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows refuses to rename over or remove the name of a file that is open and "
                  "mapped, so no other program can replace the store while it is open";
#endif
  const auto at = [](int hour) {
    return timeutil::Instant::FromCivil(2024, 3, 10, hour, 0, 0, 0, timeutil::Zone::Local());
  };
  const auto session = [](const timeutil::Instant& start) {
    models::Session s;
    s.start_time = start;
    s.name = "Work session";
    return s;
  };
  auto client = NewClient(path());
  const SessionUpdate first{at(9), session(at(9))};
  client->UpdateSessions({&first, 1});

  // The replacement holds a session of its own and no version record.
  const std::string other = (dir_ / "synced.db").string();
  WriteRaw(other, "sessions",
           {{"2024-03-10T08:00:00+01:00", models::EncodeSession(session(at(8)))}});
  std::filesystem::rename(other, path());
  log::ScopedCapture capture;
  const SessionUpdate second{at(10), session(at(10))};
  client->UpdateSessions({&second, 1});
  models::Timer timer;
  timer.start_time = at(10);
  client->UpdateTimer(timer);
  ASSERT_FALSE(capture.Records().empty());
  EXPECT_NE(capture.Records()[0].find(R"("msg":"database file was replaced, writing to the file )"
                                      R"(now at its path","pid":)"),
            std::string::npos);
  client->Close();
  Dump now = ReadAll(path());
  EXPECT_EQ(now["pomly"], (std::map<std::string, std::string>{{"version", "v1.4.2"}}));
  std::vector<std::string> keys;
  for (const auto& [key, value] : now["sessions"]) keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"2024-03-10T08:00:00+01:00", "2024-03-10T10:00:00+01:00"}));
  EXPECT_EQ(now["timers"].size(), 1u);

  client->Open();
  std::filesystem::remove(path());
  const SessionUpdate third{at(11), session(at(11))};
  client->UpdateSessions({&third, 1});
  client->Close();
  EXPECT_EQ(ReadAll(path())["sessions"].size(), 1u);
}

}  // namespace
}  // namespace pomly::store
