// Every way a run of pomly fails, run in-process through the entry point's
// report: what the user sees, the exit status, and the log records written.
#include "cmd/pomly/report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/app.h"
#include "config/paths.h"
#include "config/timer_settings.h"
#include "internal/errors/error.h"
#include "internal/log/log.h"
#include "internal/testing/test_util.h"
#include "internal/ui/color.h"
#include "internal/ui/output.h"
#include "internal/ui/print.h"
#include "timer/icon.h"

namespace pomly::entry {
namespace {

namespace fs = std::filesystem;

// Gives each test a temporary folder, captured log records and string streams for output, and puts
// back the global paths, settings and printer state that a run changes.
class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(blocker()) << "a file where a folder should be";
    reset();
  }
  void TearDown() override {
    config::SetFilePaths(config::Paths{});
    config::ResetTimerConfigForTesting();
    ui::ResetForTesting();
  }

  // A fresh run: no settings read, the usual file locations, default styles.
  void reset() {
    ui::ResetForTesting();
    config::ResetTimerConfigForTesting();
    config::Paths paths;
    paths.settings_path = (dir_ / "config.yml").string();
    paths.db_path = (dir_ / "pomly.db").string();
    config::SetFilePaths(paths);
  }

  // A regular file used as a parent folder makes creation fail for every user, even one whom
  // permissions would not stop.
  std::string blocker() const { return (dir_ / "file").string(); }

  // Folders that can't be created: their parent is a regular file.
  xdg::Dirs blockedDirs() const {
    // With both search lists empty, the folder under blocker() is the one path the error has to
    // name.
    return {.config_home = blocker(), .data_home = blocker(), .config_dirs = {}, .data_dirs = {}};
  }

  // pomly with args and colours off, its terminal output going to out_.
  int runApp(std::vector<std::string> args) {
    // app::Run takes the program name as its first argument, as main passes it.
    args.insert(args.begin(), "pomly");
    // Only NO_COLOR is defined, so variables set on the test machine can't change the outcome.
    auto env = [](std::string_view name) -> std::optional<std::string> {
      if (name == "NO_COLOR") return "";
      return std::nullopt;
    };
    std::istringstream none;
    ui::StreamLineReader input(none);
    return app::Run(args, env, out_, err_, &input);
  }

  // Reports step as the entry point does; the error line goes to out_ too.
  int report(const std::function<int()>& step) {
    ui::ScopedOutput redirect(out_);
    // The file-location and icon steps never reach app::Run, so plain mode is set here to keep
    // escapes out of their error lines too.
    ui::SetPlain(true);
    return Report(step);
  }

  // The messages of the log records written so far.
  std::vector<std::string> logMessages() const {
    std::vector<std::string> msgs;
    for (const std::string& rec : log_.Records()) {
      // The 7 is the length of the searched text, so at points to the first character of the
      // message. This relies on each record having the field and on messages without quotes.
      const auto at = rec.find("\"msg\":\"") + 7;
      msgs.push_back(rec.substr(at, rec.find('"', at) - at));
    }
    return msgs;
  }

  testing::ScopedTempDir dir_;
  std::ostringstream out_, err_;
  // Captures for the whole test and is not emptied by reset, so records of successive runs add up.
  log::ScopedCapture log_;
};

// The first five cases fail with a Fatal that asks for no record. The store case is an ordinary
// exception, so Report adds "an error occurred" after the record the run itself has written.
TEST_F(ReportTest, EachFailingPathPrintsOnceWithItsStatusAndLogRecords) {
  struct Case {
    std::string name;
    std::function<int()> step;
    std::string output;  // the start of the one line printed
    int status;
    std::vector<std::string> messages;  // of the log records
  };
  const std::string folders =
      "could not create any of the following paths: " + (fs::path(blocker()) / "pomly").string();
  const std::vector<Case> cases = {
      {"file locations",
       [&] {
         config::InitializePaths([](std::string_view) { return std::nullopt; }, blockedDirs());
         return 0;
       },
       folders + "\n",
       1,
       {}},
      {"icon",
       [&] {
         timer::InstallIcon(blockedDirs());
         return 0;
       },
       "could not create any of the following paths: " +
           (fs::path(blocker()) / "pomly" / "files").string() + "\n",
       1,
       {}},
      {"session filter",
       [&] {
         return runApp({"list", "--period", "fortnight"});
       },
       "please provide a valid time period\n",
       1,
       {}},
      {"filter dates",
       [&] {
         return runApp({"delete", "--start", "2024-03-05", "--end", "2024-03-01"});
       },
       "the start time must be earlier than the end time\n",
       1,
       {}},
      {"settings file",
       [&] {
         // A folder in place of the settings file exists but can't be read as one. reset does not
         // remove it, so a case placed after this one runs with it still there; the store case
         // reaches its own failure all the same.
         fs::create_directory(dir_ / "config.yml");
         return runApp({"resume"});
       },
       "Unable to initialise Pomly settings from the configuration file: ",
       1,
       {}},
      {"store (an ordinary error)",
       [&] {
         // Changes the database path alone, putting it below a regular file so that the store
         // can't be opened there.
         config::Paths paths = config::FilePaths();
         paths.db_path = blocker() + "/pomly.db";
         config::SetFilePaths(paths);
         return runApp({"list", "--period", "today"});
       },
       "",
       1,
       {"exiting pomly", "an error occurred"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    out_.str("");
    // Marks where this case's records begin; the earlier ones are cut off below before comparing.
    const size_t records_before = log_.Records().size();
    const int status = report(c.step);
    EXPECT_EQ(status, c.status);
    const std::string out = out_.str();
    EXPECT_THAT(out, ::testing::StartsWith(c.output));
    // c.output is only a prefix, so counting line ends is what shows that the failure was printed
    // once.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    std::vector<std::string> messages = logMessages();
    messages.erase(messages.begin(), messages.begin() + static_cast<long>(records_before));
    EXPECT_EQ(messages, c.messages) << out;
    // The steps change global paths, settings and styles, which must not leak into the next case.
    reset();
  }
}

TEST_F(ReportTest, ARunThatSucceedsGivesItsStatusAndPrintsNothing) {
  // A status other than 0 that is returned is not a failure to report; only an exception leads to
  // a line or a record.
  EXPECT_EQ(report([] { return 3; }), 3);
  EXPECT_EQ(out_.str(), "");
  EXPECT_TRUE(log_.Records().empty());
}

TEST_F(ReportTest, AFatalFailureKeepsItsStatusAndAsksForItsRecord) {
  // 143 differs from the 1 that ordinary exceptions get, and the true asks for the record, so both
  // results must come from the Fatal itself.
  EXPECT_EQ(report([]() -> int { throw Fatal("stopped", 143, true); }), 143);
  EXPECT_EQ(out_.str(), "stopped\n");
  EXPECT_EQ(logMessages(), (std::vector<std::string>{"an error occurred"}));
}

}  // namespace
}  // namespace pomly::entry
