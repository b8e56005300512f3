#include "timer/status.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "internal/testing/fake_clock.h"
#include "internal/testing/test_util.h"
#include "internal/ui/output.h"
#include "store/engine/db.h"

namespace pomly::timer {
namespace {

using namespace std::chrono_literals;
using timeutil::Instant;

const Instant kNow = Instant::FromCivil(2024, 3, 10, 14, 0, 0, 0, timeutil::Zone::Local());

struct LineCase {
  std::string name;
  timeutil::Duration left;
  std::string want;
};

class StatusLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(StatusLineTest, LabelAndRoundedRemainder) {
  const LineCase& c = GetParam();
  const Status s{kNow.Add(c.left), c.name, std::nullopt, 2, 4};
  EXPECT_EQ(StatusLine(s, kNow), c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, StatusLineTest,
    ::testing::Values(LineCase{"Work session", 17min + 4600ms, "[Work 2/4]: 17:05"},
                      LineCase{"Short break", 4min + 29400ms, "[Short break]: 04:29"},
                      LineCase{"Long break", 90min, "[Long break]: 90:00"},
                      LineCase{"Long break", 59500ms, "[Long break]: 01:00"},
                      LineCase{"Coffee", 10s, ": 00:10"},
                      // Finished, or its end passed while the timer announces it.
                      LineCase{"Work session", -3s, "[Work 2/4]: 00:00"}));

TEST(StatusRecordTest, EncodesInOrderAndReadsBack) {
  // The expected texts are written in Berlin time.
  pomly::testing::ScopedTimeZone test_zone("Europe/Berlin");
  const Status s{Instant::FromCivil(2024, 3, 10, 14, 25, 0, 500000000, timeutil::Zone::Local()),
                 "Work session", std::vector<std::string>{"a<b", "c"}, 3, 4};
  const std::string text = EncodeStatus(s);
  EXPECT_EQ(text,
            "{\"end_date\":\"2024-03-10T14:25:00.5+01:00\",\"name\":\"Work session\","
            "\"tags\":[\"a\\u003cb\",\"c\"],\"work_cycle\":3,\"long_break_interval\":4}");
  const Status back = DecodeStatus(text);
  EXPECT_TRUE(back.end_time.Equal(s.end_time));
  EXPECT_EQ(back.name, s.name);
  EXPECT_EQ(back.tags, s.tags);
  EXPECT_EQ(back.work_cycle, 3);
  EXPECT_EQ(back.long_break_interval, 4);
}

class ReportStatusTest : public ::testing::Test {
 protected:
  std::string report() {
    std::ostringstream out;
    ui::ScopedOutput capture(out);
    ReportStatus(db_path, status_path, clock);
    return out.str();
  }
  void writeStatus(const std::string& text) { std::ofstream(status_path) << text; }

  pomly::testing::ScopedTempDir dir;
  pomly::testing::FakeClock clock{kNow};
  std::string db_path = (dir / "pomly.db").string();
  std::string status_path = (dir / "status.json").string();
};

TEST_F(ReportStatusTest, NoDatabaseYetCreatesAnEmptyOneAndPrintsNothing) {
  writeStatus(EncodeStatus({kNow.Add(5min), "Work session", std::nullopt, 1, 4}));
  EXPECT_EQ(report(), "");
  EXPECT_TRUE(std::filesystem::exists(db_path));
  EXPECT_EQ(std::filesystem::status(db_path).permissions() & std::filesystem::perms::all,
            pomly::testing::ShownPerms(std::filesystem::perms::owner_read |
                                       std::filesystem::perms::owner_write));
}

TEST_F(ReportStatusTest, WhileTheStoreIsHeldPrintsTheStatusLine) {
  engine::DB held = engine::DB::Open(db_path);
  writeStatus(EncodeStatus({kNow.Add(17min + 4600ms), "Work session", std::nullopt, 2, 4}));
  EXPECT_EQ(report(), "[Work 2/4]: 17:05\n");
  // Once the timer lets go (its prompt), nothing is printed.
  held.Close();
  EXPECT_EQ(report(), "");
}

// A session whose end has passed while the store is still held is being
// announced: it shows 00:00 (after the wait for the lock), not a stale line.
TEST_F(ReportStatusTest, WhileHeldAnEndedSessionShowsZero) {
  engine::DB held = engine::DB::Open(db_path);
  writeStatus(EncodeStatus({kNow.Add(-3s), "Short break", std::nullopt, 2, 4}));
  EXPECT_EQ(report(), "[Short break]: 00:00\n");
  held.Close();
  EXPECT_EQ(report(), "");
}

TEST_F(ReportStatusTest, WhileHeldAMissingStatusFilePrintsNothingAndABadOneFails) {
  engine::DB held = engine::DB::Open(db_path);
  EXPECT_EQ(report(), "");
  writeStatus("not json");
  EXPECT_THROW(report(), Error);
  held.Close();
  // A stale bad file is harmless when no timer holds the store.
  EXPECT_EQ(report(), "");
}

// The status file is read only when it is a regular file of at most 64 KiB;
// anything else is a clear error (while a timer holds the store), never an
// endless read or a wait on a FIFO.
TEST_F(ReportStatusTest, WhileHeldAStatusFileThatIsNotASmallRegularFileFails) {
#ifdef _WIN32
  GTEST_SKIP() << "no FIFOs or /dev/zero";
#else
  engine::DB held = engine::DB::Open(db_path);
  const std::string line =
      EncodeStatus({kNow.Add(17min + 4600ms), "Work session", std::nullopt, 2, 4});
  const struct {
    const char* what;
    std::function<void()> make;
    std::string want;
  } cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(status_path.c_str(), 0600), 0); },
       status_path + " is not a regular file"},
      {"a file over 64 KiB", [&] { writeStatus(line + std::string(64 * 1024, ' ')); },
       status_path + " is larger than 64 KiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(status_path);
    c.make();
    EXPECT_ERROR(report(), c.want);
  }
  std::filesystem::remove(status_path);
  writeStatus(line + std::string(1000, ' '));
  EXPECT_EQ(report(), "[Work 2/4]: 17:05\n");
#endif
}

// The status file lives in the data folder: a link planted at its name is
// neither written through (the write would land in another of the user's
// files) nor read (while a timer holds the store it is an error), and a new
// file is the owner's only, like the database.
TEST_F(ReportStatusTest, StatusFileIsOwnerOnlyAndNeverFollowedThroughALink) {
#ifdef _WIN32
  GTEST_SKIP() << "links need privileges on Windows";
#else
  const Status s{kNow.Add(17min + 4600ms), "Work session", std::nullopt, 2, 4};
  WriteStatusFile(status_path, s);
  EXPECT_EQ(std::filesystem::status(status_path).permissions() & std::filesystem::perms::all,
            pomly::testing::ShownPerms(std::filesystem::perms::owner_read |
                                       std::filesystem::perms::owner_write));

  std::filesystem::remove(status_path);
  const std::string target = (dir / "elsewhere.json").string();
  { std::ofstream(target) << EncodeStatus(s); }
  std::filesystem::create_symlink(target, status_path);
  EXPECT_THROW(WriteStatusFile(status_path, {kNow, "Long break", std::nullopt, 1, 4}), Error);
  EXPECT_EQ(DecodeStatus([&] {
              std::ifstream in(target);
              return std::string(std::istreambuf_iterator<char>(in), {});
            }())
                .name,
            "Work session");
  engine::DB held = engine::DB::Open(db_path);
  EXPECT_ERROR(report(), status_path + " is a symbolic link");
#endif
}

}  // namespace
}  // namespace pomly::timer
