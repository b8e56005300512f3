/*
 * Drives the list, edit-tag and delete commands end to end through app::Run, against a database
 * file in a temporary directory, and compares the exact output and the records left behind. A test
 * seeds the store, calls run() with the arguments and the typed input, then looks at out_, error_,
 * unread() or stored(). The store is locked while a client lives, so seed() and stored() each open
 * their own and drop it on return; a test that holds a client across run() would lock the command
 * out. Paths and ui state are process-wide, so the fixture sets and clears them around each test.
 */
#include "app/sessions.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>

#include "app/app.h"
#include "config/paths.h"
#include "internal/errors/error.h"
#include "internal/log/log.h"
#include "internal/testing/test_util.h"
#include "internal/ui/color.h"
#include "store/client.h"
#include "store/test_fixtures.h"

namespace pomly::app {
namespace {

using timeutil::Instant;
using timeutil::Zone;
using Tags = std::optional<std::vector<std::string>>;

// Built in the local zone because the table shows local wall-clock times: local(3, 5, 14, 7) is
// the row text "Mar 05, 2024 02:07 PM".
Instant local(int month, int day, int hour, int minute) {
  return Instant::FromCivil(2024, month, day, hour, minute, 0, 0, Zone::Local());
}

// A work session of 25 minutes planned, which ran for `ran` minutes from start.
models::Session session(const Instant& start, int ran, Tags tags, bool completed) {
  models::Session s;
  s.start_time = start;
  s.end_time = start.Add(std::chrono::minutes(ran));
  s.name = std::string(models::kWork);
  s.tags = std::move(tags);
  // One unbroken stretch from start to end, as for a session that was never paused.
  s.timeline = {{s.start_time, s.end_time}};
  // The planned length stays 25 minutes whatever ran is, so an abandoned session differs from a
  // completed one only in its end, timeline and flag.
  s.duration = std::chrono::minutes(25);
  s.completed = completed;
  return s;
}

// The two sessions most tests start from: a completed one with two tags, and
// an abandoned one just after midnight that never got an end time.
models::Session tagged() { return session(local(3, 5, 14, 7), 25, Tags{{"work", "deep"}}, true); }
models::Session untagged() {
  models::Session s = session(local(3, 6, 0, 5), 0, std::nullopt, false);
  // With ran at 0 the helper has set the end equal to the start and added a stretch of no length.
  // Both are taken back here, so that the table shows an empty END DATE cell and JSON a null
  // timeline.
  s.end_time = Instant::Zero();
  s.timeline.clear();
  return s;
}

// The table of tagged() and untagged() with colours off.
const std::string kTwoSessionsTable =
    "┌─────────────────────────────────────────────────────────────────────────────┐\n"
    "| # | START DATE            | END DATE              | TAGS        | STATUS    |\n"
    "| 1 | Mar 05, 2024 02:07 PM | Mar 05, 2024 02:32 PM | work · deep | completed |\n"
    "| 2 | Mar 06, 2024 12:05 AM |                       |             | abandoned |\n"
    "└─────────────────────────────────────────────────────────────────────────────┘\n";

// Gives each test its own empty database and puts the process-wide paths and ui state back
// afterwards, so that tests don't depend on their order.
class SessionCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::ResetForTesting();
    config::Paths paths;
    // The commands find their store through config::FilePaths(), so this path must be set before
    // the first seed() or run().
    paths.db_path = (dir_ / "pomly.db").string();
    config::SetFilePaths(paths);
  }
  // Runs before the members are destroyed, so the process-wide path is cleared while dir_ still
  // exists.
  void TearDown() override {
    config::SetFilePaths(config::Paths{});
    ui::ResetForTesting();
  }

  void seed(const std::vector<models::Session>& sessions,
            const std::vector<models::Timer>& timers = {}) {
    // The client is local so that the file is closed and unlocked before run() opens it.
    auto client = store::NewClient(config::FilePaths().db_path);
    std::vector<store::SessionUpdate> updates;
    // Each record is filed under its own start time, which also fixes its place in the list: the
    // order of the vector passed in doesn't matter.
    for (const auto& s : sessions) updates.emplace_back(s.start_time, s);
    client->UpdateSessions(updates);
    for (const auto& t : timers) client->UpdateTimer(t);
  }

  // Every stored session, in key order.
  std::vector<models::Session> stored() {
    auto client = store::NewClient(config::FilePaths().db_path);
    // The range ends with 2024, which covers the dates used here; a test that seeds a later
    // session must widen it, or the session will seem to be missing.
    return client->GetSessions(Instant::Zero(), local(12, 31, 23, 59), {});
  }

  // Runs pomly with args (colours off unless colour_ is set) and the given
  // typed input; gives the status, or -1 with error_ set for a failed run.
  int run(std::vector<std::string> args, const std::string& typed = "") {
    args.insert(args.begin(), "pomly");
    // An earlier run() or unread() may have left the stream at its end. Replacing the text with
    // str() doesn't reset those state flags, so without clear() the next command would read
    // nothing.
    typed_.clear();
    typed_.str(typed);
    out_.str("");
    err_.str("");
    error_.reset();
    auto env = [colour = colour_](std::string_view name) -> std::optional<std::string> {
      // NO_COLOR counts by being set, not by its value, so an empty string is enough to turn
      // colours off. Other names are reported as unset, which keeps the real environment out of
      // the tests.
      if (name == "NO_COLOR" && !colour) return "";
      return std::nullopt;
    };
    try {
      return app::Run(args, env, out_, err_, &input_);
    } catch (const Error& e) {
      // A failing command reaches the caller as an exception. Its text is kept here, and -1 stands
      // apart from the 0 of a good run.
      error_ = e.what();
      return -1;
    }
  }

  // The input left unread by the command.
  std::string unread() {
    std::string rest;
    // The typed texts hold no NUL, so reading up to one takes everything that is left, line breaks
    // included.
    std::getline(typed_, rest, '\0');
    return rest;
  }

  pomly::testing::ScopedTempDir dir_;
  log::ScopedCapture log_;
  std::istringstream typed_;
  // Reads from typed_, so it must stay declared after it: members are constructed in the order of
  // declaration.
  ui::StreamLineReader input_{typed_};
  std::ostringstream out_;
  std::ostringstream err_;
  std::optional<std::string> error_;
  // Read at each run(), so a test sets it before the run it is meant for.
  bool colour_ = false;
};

TEST_F(SessionCommandsTest, ListDrawsTheTableInStoreOrder) {
  // The later session is passed first, yet the table starts with March 5: the order comes from the
  // start times.
  seed({untagged(), tagged()});
  ASSERT_EQ(run({"list", "--period", "all-time"}), 0) << *error_;
  EXPECT_EQ(out_.str(), kTwoSessionsTable);
}

TEST_F(SessionCommandsTest, ListSelectsByRangeAndTag) {
  // Each decoy fails one condition: other_tag lies in the range with another tag, earlier has the
  // tag "deep" but lies before the range. "nope" matches nothing and must not keep tagged() out.
  models::Session other_tag = session(local(3, 5, 16, 0), 25, Tags{{"reading"}}, true);
  models::Session earlier = session(local(3, 1, 9, 0), 25, Tags{{"deep"}}, true);
  seed({earlier, tagged(), other_tag, untagged()});
  // Only the range's sessions with a wanted tag (exact text, any of the list).
  ASSERT_EQ(run({"list", "--start", "2024-03-05", "--end", "2024-03-06", "--tag", "deep,nope"}), 0)
      << *error_;
  EXPECT_EQ(out_.str(),
            "┌─────────────────────────────────────────────────────────────────────────────┐\n"
            "| # | START DATE            | END DATE              | TAGS        | STATUS    |\n"
            "| 1 | Mar 05, 2024 02:07 PM | Mar 05, 2024 02:32 PM | work · deep | completed |\n"
            "└─────────────────────────────────────────────────────────────────────────────┘\n");
}

TEST_F(SessionCommandsTest, ListJSONGivesTheStoredRecords) {
  models::Session odd = tagged();
  odd.tags = {{"<b>&"}};
  // Half a second checks the fraction: 500000000 ns is written as ".5", without trailing zeros.
  odd.start_time = Instant::FromCivil(2024, 3, 5, 14, 7, 0, 500000000, Zone::UTC());
  odd.end_time = Instant::Zero();
  odd.timeline.clear();
  seed({odd, untagged()});
  ASSERT_EQ(run({"list", "--json", "--period", "all-time"}), 0) << *error_;
  // The second start is formatted at run time because its offset depends on the local zone. The
  // durations are nanoseconds: 25 x 60 x 1000000000 = 1500000000000.
  EXPECT_EQ(out_.str(),
            "[{\"start_time\":\"2024-03-05T14:07:00.5Z\",\"end_time\":\"0001-01-01T00:00:00Z\","
            "\"name\":\"Work session\",\"tags\":[\"\\u003cb\\u003e\\u0026\"],\"timeline\":null,"
            "\"duration\":1500000000000,\"completed\":true},"
            "{\"start_time\":\"" +
                timeutil::FormatRFC3339Nano(untagged().start_time) +
                "\",\"end_time\":\"0001-01-01T00:00:00Z\","
                "\"name\":\"Work session\",\"tags\":null,\"timeline\":null,"
                "\"duration\":1500000000000,\"completed\":false}]\n");
}

// Records another program wrote in another (readable) way are listed as this
// program writes them; a damaged one fails the listing before any of it is
// printed, even when records before it were fine.
TEST_F(SessionCommandsTest, ListJSONWritesEveryRecordInTheStoredFormOrNothing) {
  seed({tagged(), untagged()});
  // The key is 19:00 UTC written with an offset, while the record's own start is a tenth of a
  // second later. The listing takes the start from the record, not from the key.
  const std::string odd_key = "2024-03-05T20:00:00+01:00";
  const std::string odd =
      R"( {"name":"Short\u0020break","start_time":"2024-03-05T19:00:00.10+00:00",)"
      R"("tags":["caf\u00e9",">"],"timeline":[],"completed":true,"x":null} )";
  store::testing::WriteRaw(config::FilePaths().db_path, "sessions", {{odd_key, odd}});
  ASSERT_EQ(run({"list", "--json", "--period", "all-time"}), 0) << *error_;
  EXPECT_EQ(out_.str(), "[" + models::EncodeSession(tagged()) + "," +
                            "{\"start_time\":\"2024-03-05T19:00:00.1Z\","
                            "\"end_time\":\"0001-01-01T00:00:00Z\",\"name\":\"Short break\","
                            "\"tags\":[\"caf\u00e9\",\"\\u003e\"],\"timeline\":null,"
                            "\"duration\":0,\"completed\":true}," +
                            models::EncodeSession(untagged()) + "]\n");

  // Valid JSON with a member of the wrong type: a duration must be an integer, so "25m" is
  // refused. The error names the record by its stored key.
  store::testing::WriteRaw(config::FilePaths().db_path, "sessions",
                           {{"2024-03-05T23:00:00+01:00", R"({"duration":"25m"})"}});
  EXPECT_EQ(run({"list", "--json", "--period", "all-time"}), -1);
  EXPECT_EQ(error_, R"(record 2024-03-05T23:00:00+01:00: member "duration": )"
                    R"(expected an integer, found a string)");
  // Not even the opening bracket may appear, so that a program reading the output never gets half
  // a document.
  EXPECT_EQ(out_.str(), "");
}

TEST_F(SessionCommandsTest, EmptySelection) {
  seed({tagged()});
  struct Case {
    std::vector<std::string> args;
    std::string want;
  };
  // The seeded session is from March 2024 and "yesterday" follows the real clock, so nothing is
  // selected. Note the difference between the commands: delete prints nothing at all, while
  // edit-tag prints the same line as list.
  const Case cases[] = {
      {{"list", "--period", "yesterday"}, "No sessions found for the specified time range\n"},
      {{"list", "--json", "--period", "yesterday"}, "null\n"},
      {{"edit-tag", "--period", "yesterday", "x"},
       "No sessions found for the specified time range\n"},
      {{"delete", "--period", "yesterday"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    ASSERT_EQ(run(c.args, "\n"), 0) << *error_;
    EXPECT_EQ(out_.str(), c.want);
    EXPECT_EQ(unread(), "\n") << "nothing to confirm, so no input is read";
  }
  EXPECT_EQ(stored().size(), 1u);
}

TEST_F(SessionCommandsTest, EditTagReplacesTheTagsOfTheSelection) {
  struct Case {
    std::vector<std::string> args;
    Tags want;
  };
  const Case cases[] = {
      {{"deep", "work"}, Tags{{"deep", "work"}}},
      // One tag per argument, exactly as typed.
      {{"a,b", " c "}, Tags{{"a,b", " c "}}},
      // No arguments clear the tags (an empty list, not "no list").
      {{}, Tags{std::vector<std::string>{}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.size());
    // Each case starts from a new file, because the case before has rewritten the tags. No client
    // is open at this point.
    std::filesystem::remove(config::FilePaths().db_path);
    models::Session outside = session(local(3, 1, 9, 0), 25, Tags{{"keep"}}, true);
    seed({outside, tagged(), untagged()});
    std::vector<std::string> args = {"edit-tag", "--start", "2024-03-05", "--end", "2024-03-07"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ASSERT_EQ(run(args, "\n"), 0) << *error_;
    // In key order: outside (March 1), tagged() (March 5), untagged() (March 6). Only the first
    // lies before the range.
    std::vector<models::Session> after = stored();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0].tags, Tags{{"keep"}});
    EXPECT_EQ(after[1].tags, c.want);
    EXPECT_EQ(after[2].tags, c.want);
    // Nothing else of the records changes.
    EXPECT_EQ(after[1].end_time.Compare(tagged().end_time), 0);
    EXPECT_TRUE(after[2].end_time.IsZero());
  }
}

TEST_F(SessionCommandsTest, EditTagShowsTheNewTagsThenPrompts) {
  seed({tagged(), untagged()});
  ASSERT_EQ(run({"edit-tag", "--period", "all-time", "x"}, "typed text\nmore\n"), 0) << *error_;
  // The table already shows "x" although nothing is written until the prompt is answered. The TAGS
  // column shrinks from the 11 columns of "work · deep" to the 4 of its heading, and the frame
  // with it. The prompt ends without a line break.
  EXPECT_EQ(out_.str(),
            "┌──────────────────────────────────────────────────────────────────────┐\n"
            "| # | START DATE            | END DATE              | TAGS | STATUS    |\n"
            "| 1 | Mar 05, 2024 02:07 PM | Mar 05, 2024 02:32 PM | x    | completed |\n"
            "| 2 | Mar 06, 2024 12:05 AM |                       | x    | abandoned |\n"
            "└──────────────────────────────────────────────────────────────────────┘\n"
            "The sessions above will be updated. Press ENTER to proceed");
  // One line is read, whatever it says; the rest is left alone.
  EXPECT_EQ(unread(), "more\n");
}

TEST_F(SessionCommandsTest, DeleteRemovesTheSelectionAndItsPausedTimers) {
  models::Session outside = session(local(3, 1, 9, 0), 25, Tags{{"keep"}}, true);
  models::Timer paused;
  paused.start_time = local(3, 5, 14, 0);
  paused.paused_time = local(3, 5, 14, 40);
  // The same instant as tagged()'s start, written in another offset.
  paused.session_key = tagged().start_time.UTC();
  // A timer that must survive: it points at the session outside the range. Its own start tells it
  // apart from paused in the last check.
  models::Timer kept = paused;
  kept.start_time = local(3, 1, 8, 0);
  kept.session_key = outside.start_time;
  seed({outside, tagged(), untagged()}, {paused, kept});

  ASSERT_EQ(run({"delete", "--start", "2024-03-05", "--end", "2024-03-07"}, "\n"), 0) << *error_;
  EXPECT_EQ(out_.str(), kTwoSessionsTable +
                            "The above sessions will be deleted permanently. Press ENTER to "
                            "proceed");
  std::vector<models::Session> after = stored();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].tags, Tags{{"keep"}});
  // Opened only now, as the command needs the lock for itself.
  auto client = store::NewClient(config::FilePaths().db_path);
  std::vector<models::Timer> timers = client->RetrievePausedTimers();
  ASSERT_EQ(timers.size(), 1u);
  EXPECT_TRUE(timers[0].start_time.Equal(kept.start_time));
}

TEST_F(SessionCommandsTest, EndOfInputConfirms) {
  seed({tagged(), untagged()});
  // With empty input the reader meets its end at once, and the change is still written: running
  // without input is not a dry run.
  ASSERT_EQ(run({"edit-tag", "--period", "all-time", "x"}, ""), 0) << *error_;
  EXPECT_EQ(stored()[0].tags, Tags{{"x"}});
  ASSERT_EQ(run({"delete", "--period", "all-time"}, ""), 0) << *error_;
  EXPECT_TRUE(stored().empty());
}

TEST_F(SessionCommandsTest, ColoursOn) {
  colour_ = true;
  seed({tagged(), untagged()});
  ASSERT_EQ(run({"list", "--period", "all-time"}), 0) << *error_;
  // Copied because the next run() replaces the text of out_, and delete must draw the same table.
  const std::string table = out_.str();
  EXPECT_NE(table.find("\x1b[32mcompleted\x1b[0m"), std::string::npos) << table;
  EXPECT_NE(table.find("\x1b[31mabandoned\x1b[0m"), std::string::npos) << table;
  // The same table as without colours once the sequences are gone.
  EXPECT_EQ(ui::StripSgr(table), kTwoSessionsTable);

  ASSERT_EQ(run({"delete", "--period", "all-time"}, "\n"), 0) << *error_;
  // With colours on the prompt gets a WARNING label, which the plain output leaves out.
  EXPECT_EQ(out_.str(), table +
                            "\x1b[30;43m WARNING \x1b[0m \x1b[33mThe above sessions will be "
                            "deleted permanently. Press ENTER to proceed\x1b[0m");

  // The command's no-color switch turns them off again.
  seed({tagged(), untagged()});
  // colour_ is still true, so NO_COLOR is unset and the switch alone has to turn the colours off.
  ASSERT_EQ(run({"list", "--no-color", "--period", "all-time"}), 0) << *error_;
  EXPECT_EQ(out_.str(), kTwoSessionsTable);
}

TEST_F(SessionCommandsTest, ANoSessionsLineKeepsItsLabelWithColoursOn) {
  colour_ = true;
  // Nothing is seeded, so the command also has to cope with a database file that doesn't exist
  // yet.
  ASSERT_EQ(run({"list", "--period", "today"}), 0) << *error_;
  EXPECT_EQ(out_.str(),
            "\x1b[30;46m INFO \x1b[0m \x1b[96mNo sessions found for the specified time "
            "range\x1b[0m\n");
}

}  // namespace
}  // namespace pomly::app
