/*
 * Runs the reader on files in a temporary directory, written by a client or as raw records, and
 * checks the records handed out, the error texts and that reading leaves the bytes alone. A client
 * has to be gone before a read that should succeed, since its lock would make the read time out.
 */
#include "store/other_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "internal/testing/fake_clock.h"
#include "internal/testing/test_util.h"
#include "store/client.h"
#include "store/keys.h"
#include "store/test_fixtures.h"

namespace pomly::store {
namespace {

namespace fs = std::filesystem;
using timeutil::Instant;
using timeutil::Zone;

std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class OtherFileTest : public ::testing::Test {
 protected:
  // Every record the reader hands out, as text.
  std::vector<std::string> readAll() {
    std::vector<std::string> out;
    ForEachSessionInFile(path_,
                         [&](const models::SessionRecordView& r) { out.emplace_back(r.text); });
    return out;
  }

  models::Session session(int hour, std::string tag) {
    models::Session s;
    s.start_time = Instant::FromCivil(2024, 3, 10, hour, 0, 0, 0, Zone::Local());
    s.end_time = s.start_time.Add(std::chrono::minutes(25));
    s.name = "Work session";
    s.tags = std::vector<std::string>{std::move(tag)};
    s.timeline = {{s.start_time, s.end_time}};
    s.duration = std::chrono::minutes(25);
    s.completed = true;
    return s;
  }

  // With this zone, local times on 10 March 2024 have the offset +01:00, as in the raw keys below.
  pomly::testing::ScopedTimeZone tz_{"Europe/Berlin"};
  pomly::testing::ScopedTempDir dir_;
  // Initialised from dir_, so it must stay declared after it.
  std::string path_ = (dir_.path() / "other.db").string();
};

TEST_F(OtherFileTest, ReadsEveryRecordInKeyOrderAndLeavesTheFileAsItWas) {
  const models::Session a = session(9, "a"), b = session(8, "<b>");
  // The client is a temporary and goes at the end of this statement, which frees the lock for the
  // read. Session a (09:00) is put before b (08:00), so b coming out first shows key order.
  NewClient(path_)->UpdateSessions(
      std::vector<SessionUpdate>{{a.start_time, a}, {b.start_time, b}});
  const std::string before = contents(path_);
  const auto mtime = fs::last_write_time(path_);

  EXPECT_EQ(readAll(),
            (std::vector<std::string>{models::EncodeSession(b), models::EncodeSession(a)}));
  EXPECT_EQ(contents(path_), before);
  EXPECT_EQ(fs::last_write_time(path_), mtime);
  // No lock or journal file next to it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), {}), 1);
  // Its own program opens it right after the read.
  EXPECT_NO_THROW(NewClient(path_));
}

TEST_F(OtherFileTest, FileFromBeforeTheVersionRecordGivesNanosecondsWithoutConverting) {
  // No pomly bucket is written, so the reader takes 25 as minutes: 25 times 60,000,000,000 is the
  // 1,500,000,000,000 expected below.
  testing::WriteRaw(path_, "sessions",
                    {{"2024-03-10T09:00:00+01:00",
                      R"({"start_time":"2024-03-10T09:00:00+01:00","duration":25})"}});
  const std::string before = contents(path_);
  const auto records = readAll();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_NE(records[0].find(R"("duration":1500000000000,)"), std::string::npos) << records[0];
  EXPECT_EQ(contents(path_), before);
}

TEST_F(OtherFileTest, ErrorsNameTheFile) {
  { std::ofstream(path_) << "not a database"; }
  EXPECT_ERROR(readAll(), path_ + ": invalid database");

  fs::remove(path_);
  testing::WriteRaw(path_, "sessions", {{"2024-03-10T09:00:00+01:00", R"({"completed":"yes"})"}});
  // With a version record the reader takes the record as stored, without the decoding and encoding
  // that minutes need.
  testing::WriteRaw(path_, "pomly", {{"version", "v1.4.2"}});
  EXPECT_ERROR(readAll(), path_ +
                              R"(: record 2024-03-10T09:00:00+01:00: member "completed": expected )"
                              R"(a boolean, found a string)");

  // The system's own words follow ("no such file or directory", "file not
  // found"); the path comes first, twice: the file's, then the open's.
  const std::string missing = (dir_.path() / "missing.db").string();
  try {
    // The open throws before a record is reached, so the null callback isn't called.
    ForEachSessionInFile(missing, nullptr);
    ADD_FAILURE() << "a missing file read";
  } catch (const Error& e) {
    EXPECT_TRUE(std::string_view(e.what()).starts_with(missing + ": open " + missing + ": "))
        << e.what();
  }
}

TEST_F(OtherFileTest, FileHeldByItsProgramIsReportedAfterTheWait) {
  // Kept in a variable so that the lock is held through the read, which gives up after one second.
  const auto holder = NewClient(path_);
  EXPECT_ERROR(readAll(), path_ + ": the file is locked by a running pomly");
}

}  // namespace
}  // namespace pomly::store
