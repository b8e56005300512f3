/*
 * Checks the JSON lines the logger makes and where they end up: in memory, in a file or with the
 * process-wide default logger. Tests of exact text fix the clock and the pid, or cut out the one
 * part they compare. The file tests run a real RotatingWriter in a temporary folder and read the
 * file while the logger still has it open, which works because records are not buffered in the
 * process.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "internal/errors/error.h"
#include "internal/json/reader.h"
#include "internal/log/log.h"
#include "internal/testing/fake_clock.h"
#include "internal/testing/test_util.h"

namespace pomly::log {
namespace {

namespace fs = std::filesystem;
using timeutil::Instant;
using timeutil::Zone;

// 2024-03-10T08:15:30.1234Z, which Berlin (the tests' zone) reads as 09:15:30+01:00.
constexpr int64_t kUnix = 1710058530;

// Logger can't be copied or moved; returning it works because it is built directly in the caller's
// variable.
Logger fixedLogger(std::shared_ptr<Sink> sink) {
  return Logger(std::move(sink), 4242,
                [] { return Instant::FromUnix(kUnix, 123400000, Zone::UTC()); });
}

// Encode is called directly, so the sink stays empty. For -42 the line ends in "v":-42} and a
// newline; the search skips the four characters of "v": and leaves -42.
std::string encodeValue(const Value& v) {
  Logger logger(std::make_shared<MemorySink>(), 1, [] { return Instant(); });
  Attr attr{"v", v};
  std::string line = logger.Encode(Level::kInfo, "m", {&attr, 1}, nullptr);
  // Cut out what follows "v": up to the closing brace and newline.
  size_t start = line.find("\"v\":") + 4;
  return line.substr(start, line.size() - start - 2);
}

TEST(LoggerTest, RecordHasFixedKeysThenOwnThenContextAttributes) {
  // The expected texts are written in Berlin time.
  pomly::testing::ScopedTimeZone test_zone("Europe/Berlin");
  auto sink = std::make_shared<MemorySink>();
  Logger logger = fixedLogger(sink);
  // The context's instant keeps its own zone, while the record's time is turned to local time:
  // 08:15:30Z and 09:15:30+01:00 are the same second.
  Context ctx = With(Context(), "timer_key", Instant::FromUnix(kUnix, 0, Zone::UTC()));
  // zeta stands before alpha to show that attributes keep the order given and are not sorted.
  std::vector<Attr> attrs = {{"zeta", 1}, {"alpha", "a<b>&c"}};
  logger.Log(Level::kInfo, "syncing timer to db", attrs, &ctx);
  logger.Log(Level::kError, "an error occurred", {}, nullptr);
  ASSERT_EQ(sink->Records().size(), 2u);
  EXPECT_EQ(
      sink->Records()[0],
      R"({"time":"2024-03-10T09:15:30.1234+01:00","level":"INFO","msg":"syncing timer to db",)"
      R"("pid":4242,"zeta":1,"alpha":"a<b>&c","timer_key":"2024-03-10T08:15:30Z"})"
      "\n");
  EXPECT_EQ(sink->Records()[1],
            R"({"time":"2024-03-10T09:15:30.1234+01:00","level":"ERROR","msg":"an error occurred",)"
            R"("pid":4242})"
            "\n");
}

TEST(LoggerTest, ValueForms) {
  // The expected texts are written in Berlin time.
  pomly::testing::ScopedTimeZone test_zone("Europe/Berlin");
  Instant berlin = Instant::FromUnix(kUnix, 500, Zone::Local());
  // 5 * 3600 + 1800 is 19800 seconds, or +05:30, so 08:15:30 UTC reads 13:45:30.
  Instant india = Instant::FromUnix(kUnix, 0, Zone::Fixed(5 * 3600 + 1800));
  struct Case {
    std::string name;
    Value value;
    std::string want;
  };
  // JSON has no number for NaN or infinity, so they are expected as strings. Durations are
  // expected in nanoseconds: 1500 ms gives 1500000000.
  const std::vector<Case> cases = {
      {"text", "say \"hi\" \\ <b>&\n\x01", R"("say \"hi\" \\ <b>&\n\u0001")"},
      {"std::string", std::string("s"), R"("s")"},
      {"negative int", -42, "-42"},
      {"int64 min", std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
      {"uint64 max", std::numeric_limits<uint64_t>::max(), "18446744073709551615"},
      {"true", true, "true"},
      {"false", false, "false"},
      {"double", 0.5, "0.5"},
      {"whole double", 3.0, "3"},
      {"NaN", std::nan(""), R"("NaN")"},
      {"infinity", -std::numeric_limits<double>::infinity(), R"("-Inf")"},
      {"local instant", berlin, R"("2024-03-10T09:15:30.0000005+01:00")"},
      {"fixed-offset instant", india, R"("2024-03-10T13:45:30+05:30")"},
      {"zero instant", Instant(), R"("0001-01-01T00:00:00Z")"},
      {"duration", std::chrono::milliseconds(1500), "1500000000"},
      {"negative duration", std::chrono::seconds(-2), "-2000000000"},
      {"error", pomly::Error("unable to open: no such file"), R"("unable to open: no such file")"},
      {"encoded JSON", Value::Json(R"([{"a":"<"}])"), R"([{"a":"<"}])"},
      {"group",
       Value::Group({{"paused_time", india},
                     {"work_cycle", 2},
                     {"inner", Value::Group({{"d", std::chrono::seconds(1)}})},
                     {"config", Value::Json(R"({"work":1})")}}),
       R"({"paused_time":"2024-03-10T13:45:30+05:30","work_cycle":2,"inner":{"d":1000000000},)"
       R"("config":{"work":1}})"},
  };
  for (const Case& c : cases) EXPECT_EQ(encodeValue(c.value), c.want) << c.name;
}

// The shared map: a value added through any context of a chain, even one
// derived later, shows in records written with every context of the chain.
TEST(ContextTest, ChainSharesOneMap) {
  auto sink = std::make_shared<MemorySink>();
  Logger logger(sink, 1, [] { return Instant(); });
  // Logs a record without attributes of its own, so what follows the pid is the context's part.
  // The search skips the seven characters of "pid":1, and the closing brace and newline are cut
  // off.
  auto contextPart = [&](const Context* ctx) {
    logger.Log(Level::kInfo, "m", {}, ctx);
    std::string line = sink->Records().back();
    size_t start = line.find(R"("pid":1)") + 7;
    return line.substr(start, line.size() - start - 2);
  };

  const Context empty;
  Context timer = With(empty, "timer_key", "t1");
  Context session = With(timer, "session_key", "s1");
  EXPECT_EQ(contextPart(&timer), R"(,"timer_key":"t1","session_key":"s1")");
  // Replacing a value keeps the key's place: s2 appears where s1 stood, with no second
  // session_key.
  Context again = With(session, "session_key", "s2");
  EXPECT_EQ(contextPart(&timer), R"(,"timer_key":"t1","session_key":"s2")");
  EXPECT_EQ(contextPart(&again), R"(,"timer_key":"t1","session_key":"s2")");

  // A context without a map stays empty; a new chain does not touch the first.
  EXPECT_EQ(contextPart(&empty), "");
  EXPECT_EQ(contextPart(nullptr), "");
  Context other = With(empty, "timer_key", "t9");
  EXPECT_EQ(contextPart(&other), R"(,"timer_key":"t9")");
  EXPECT_EQ(contextPart(&session), R"(,"timer_key":"t1","session_key":"s2")");
}

std::vector<std::string> readLines(const fs::path& p) {
  std::ifstream in(p);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Threads log through one logger into one file while another keeps changing
// the shared context: every line is one whole JSON record.
TEST(LoggerTest, ConcurrentRecordsStayWholeLines) {
  testing::ScopedTempDir dir;
  RotatingWriterOptions options;
  // max_size stays at 10 MiB. The 1000 records take well under 1 KiB each, so nothing rotates and
  // one file holds every line.
  options.path = dir / "pomly.log";
  Logger logger(std::make_shared<RotatingWriter>(options));
  Context ctx = With(Context(), "timer_key", Instant::Now());
  // Set before the threads start, or the first records could lack the session_key that is checked
  // below.
  ctx = With(ctx, "session_key", -1);
  constexpr int kThreads = 4;
  constexpr int kRecords = 250;
  std::atomic<bool> done{false};
  {
    // The copied ctx still shares its map with the writers' copies, so each With changes what they
    // are logging; the context it returns is not needed.
    std::jthread setter([&done, ctx] {
      for (int i = 0; !done.load(); ++i) (void)With(ctx, "session_key", i);
    });
    std::vector<std::jthread> writers;
    for (int t = 0; t < kThreads; ++t) {
      writers.emplace_back([&logger, ctx, t] {
        for (int i = 0; i < kRecords; ++i) {
          std::vector<Attr> attrs = {{"thread", t}, {"i", i}, {"padding", std::string(200, 'p')}};
          logger.Log(Level::kInfo, "concurrent record", attrs, &ctx);
        }
      });
    }
    // Clearing the vector joins the writers, so the setter runs until the last record is written.
    // done must be set before the block ends: the setter's destructor joins it, and its loop ends
    // on nothing else.
    writers.clear();
    done = true;
  }
  std::vector<std::string> lines = readLines(dir / "pomly.log");
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kRecords));
  std::map<int64_t, int> per_thread;
  for (const std::string& line : lines) {
    // A line without a thread number is counted under -1, which leaves one of the four totals
    // short of 250.
    int64_t thread = -1;
    bool has_session = false;
    json::ParseObject(line, [&](std::string_view key, json::Value& v) {
      if (key == "thread") thread = json::GetInt(v);
      if (key == "session_key") has_session = true;
    });
    per_thread[thread]++;
    EXPECT_TRUE(has_session);
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(per_thread[t], kRecords);
}

TEST(LoggerTest, UnwritableRecordIsDroppedSilently) {
  testing::ScopedTempDir dir;
  RotatingWriterOptions options;
  options.path = dir / "pomly.log";
  // The 200-character message alone passes 120 bytes, so the writer refuses it before opening the
  // file. The record for "short" takes about 90 bytes and fits.
  options.max_size = 120;
  Logger logger(std::make_shared<RotatingWriter>(options));
  EXPECT_NO_THROW(logger.Log(Level::kInfo, std::string(200, 'x'), {}, nullptr));
  EXPECT_FALSE(fs::exists(options.path));
  logger.Log(Level::kInfo, "short", {}, nullptr);
  EXPECT_EQ(readLines(options.path).size(), 1u);
}

// The default logger outlives a test, so each test here puts back the one it found, which may be
// null.
class DefaultLoggerTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = Default(); }
  void TearDown() override { SetDefault(saved_); }
  std::shared_ptr<Logger> saved_;
};

TEST_F(DefaultLoggerTest, DropsRecordsUntilInstalled) {
  SetDefault(nullptr);
  EXPECT_NO_THROW(Info("nobody listens", {{"n", 1}}));
  // Destroyed when the body ends, so it puts the null logger back before TearDown restores the
  // saved one.
  ScopedCapture capture;
  Context ctx = With(Context(), "session_key", "s");
  Info("listened", {{"n", 1}}, ctx);
  Error("failed", {{"error", pomly::Error("boom")}}, &ctx);
  std::vector<std::string> records = capture.Records();
  ASSERT_EQ(records.size(), 2u);
  // The time and pid are real here, so the patterns leave their values out. The closing brace in
  // the second one shows that the context's value comes last.
  EXPECT_NE(records[0].find(R"("msg":"listened","pid":)"), std::string::npos) << records[0];
  EXPECT_NE(records[0].find(R"("n":1,"session_key":"s"})"), std::string::npos) << records[0];
  EXPECT_NE(records[1].find(R"("level":"ERROR","msg":"failed")"), std::string::npos) << records[1];
  EXPECT_NE(records[1].find(R"("error":"boom","session_key":"s"})"), std::string::npos)
      << records[1];
}

TEST_F(DefaultLoggerTest, InstalledFileLoggerOpensAtFirstRecord) {
  // dir is destroyed when the body ends, before TearDown runs, so the body itself has to let go of
  // the file logger.
  testing::ScopedTempDir dir;
  fs::path path = dir / "log" / "pomly.log";
  InstallDefault(path);
  EXPECT_FALSE(fs::exists(dir / "log"));
  Info("hello");
  std::vector<std::string> lines = readLines(path);
  // The file is closed before its folder is removed (Windows removes no open file).
  SetDefault(nullptr);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(R"("level":"INFO","msg":"hello","pid":)"), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace pomly::log
