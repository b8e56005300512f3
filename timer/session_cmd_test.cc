/*
 * Checks RunSessionCmd from two sides. Tests with SystemRunner start real programs and look at the
 * arguments they received, where their streams went and how a failure comes back. Tests with
 * FakeRunner look at what reached runner.calls, which shows that a badly quoted or blank command
 * starts nothing, and at the log records.
 */
#include "timer/session_cmd.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "internal/log/log.h"
#include "internal/testing/test_util.h"
#include "timer/announce_test_util.h"

namespace pomly::timer {
namespace {

using pomly::testing::ScopedTempDir;
using testing::FakeRunner;

// A file that cannot be opened reads as an empty string.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

#ifdef _WIN32
// Windows has no POSIX shell to run a recording script: the process tests'
// probe program (beside the test program) records its arguments instead.
TEST(RunSessionCmdTest, RunsTheProgramWithQuotedArguments) {
  ScopedTempDir dir;
  process::SystemRunner runner;
  const auto out = dir / "args.txt";
  RunSessionCmd(runner, {}, "pomly_process_probe args '" + out.string() + "' 'two words' \"a:b\"");
  const std::string text = readFile(out);
  EXPECT_TRUE(text.ends_with("\n2\ntwo words\na:b\n")) << text;
}
#else
// A script that records how it was called: its argument count and arguments
// one a line, and whatever its standard input held.
std::filesystem::path recorderScript(const ScopedTempDir& dir) {
  const auto script = dir / "record";
  // The temporary stream closes at the end of the statement, so the script is complete and no
  // longer open for writing when it is run; Linux refuses to execute a file that is open for
  // writing.
  std::ofstream(script) << "#!/bin/sh\n"
                        << "here=$(dirname \"$0\")\n"
                        << "printf '%s\\n' \"$#\" \"$@\" > \"$here/args.txt\"\n"
                        << "cat > \"$here/stdin.txt\"\n"
                        << "echo 'to standard output'\n"
                        << "echo 'to standard error' >&2\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  return script;
}

TEST(RunSessionCmdTest, RunsTheProgramWithQuotedArgumentsAndNoTerminal) {
  ScopedTempDir dir;
  const auto script = recorderScript(dir);
  process::SystemRunner runner;

  // Whatever the program prints must not reach this process's own streams.
  const auto captured = dir / "terminal.txt";
  // Text this process has buffered must go out before the descriptors are swapped, or it would
  // land in the captured file.
  std::fflush(stdout);
  std::fflush(stderr);
  // The descriptors are redirected, not the C++ streams, because a child process inherits
  // descriptors 1 and 2. dup2 makes copies without the close-on-exec flag, so a child that kept
  // them would write into the file.
  const int fd = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  const int saved_out = dup(1);
  const int saved_err = dup(2);
  dup2(fd, 1);
  dup2(fd, 2);
  close(fd);
  RunSessionCmd(runner, {}, script.string() + " 'two words' \"a:b\"");
  // Flushed again before the swap back, so that output of the call itself is caught too.
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  close(saved_out);
  close(saved_err);

  EXPECT_EQ(readFile(dir / "args.txt"), "2\ntwo words\na:b\n");
  // The script's cat ends at once because the null device gives end of file; on a terminal it
  // would wait for input.
  EXPECT_EQ(readFile(dir / "stdin.txt"), "");
  EXPECT_EQ(readFile(captured), "");
}

#endif

TEST(RunSessionCmdTest, FailuresStopTheTimerWithTheirText) {
  process::SystemRunner runner;
#ifdef _WIN32
  EXPECT_ERROR(RunSessionCmd(runner, {}, "pomly_process_probe exit 3"), "exit status 3");
#else
  EXPECT_ERROR(RunSessionCmd(runner, {}, "sh -c 'exit 3'"), "exit status 3");
#endif

  // A program that does not exist comes back as the runner reports it.
  std::string runner_text;
  // The system's text for a missing program differs between platforms, so it is taken from the
  // runner first and then expected unchanged through RunSessionCmd.
  try {
    runner.Run("pomly-no-such-program", {}, process::Stdio::kNull, {});
  } catch (const Error& err) {
    runner_text = err.what();
  }
  ASSERT_NE(runner_text, "");
  try {
    RunSessionCmd(runner, {}, "pomly-no-such-program --now");
    ADD_FAILURE() << "ran a program that does not exist";
  } catch (const Error& err) {
    EXPECT_EQ(err.what(), runner_text);
    EXPECT_EQ(err.code(), Code::kNotFound);
  }
}

TEST(RunSessionCmdTest, SplitErrorsAreWrappedAndNothingRuns) {
  FakeRunner runner;
  const struct {
    const char* command;
    const char* cause;
  } cases[] = {
      {"say \"done", "Unterminated double-quoted string"},
      {"say 'done", "Unterminated single-quoted string"},
      {"say done\\", "Unterminated backslash-escape"},
  };
  for (const auto& c : cases) {
    try {
      RunSessionCmd(runner, {}, c.command);
      ADD_FAILURE() << c.command;
    } catch (const Error& err) {
      EXPECT_EQ(std::string(err.what()),
                std::string("unable to parse session_cmd option: ") + c.cause);
      ASSERT_NE(err.cause(), nullptr);
      EXPECT_EQ(std::string(err.cause()->what()), c.cause);
    }
  }
  EXPECT_TRUE(runner.calls.empty());
}

TEST(RunSessionCmdTest, NothingToRun) {
  FakeRunner runner;
  // A backslash before a newline is a line continuation: the command is not empty but yields no
  // word, like the blanks.
  for (const char* command : {"", " ", "\t\n", "\\\n"}) RunSessionCmd(runner, {}, command);
  EXPECT_TRUE(runner.calls.empty());
}

TEST(RunSessionCmdTest, LogsTheProgramAndItsArgumentsWithTheContext) {
  FakeRunner runner;
  log::ScopedCapture capture;
  const log::Context ctx = log::With({}, "timer_key", "t1");
  RunSessionCmd(runner, ctx, "curl -d \"<done & dusted>\" localhost");
  RunSessionCmd(runner, ctx, "sync");
  const auto records = capture.Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_NE(records[0].find("\"msg\":\"executing session command\""), std::string::npos);
  EXPECT_NE(
      records[0].find("\"name\":\"curl\",\"args\":[\"-d\",\"<done & dusted>\",\"localhost\"]"),
      std::string::npos)
      << records[0];
  EXPECT_NE(records[0].find("\"timer_key\":\"t1\""), std::string::npos) << records[0];
  // No arguments are logged as [], not null.
  EXPECT_NE(records[1].find("\"name\":\"sync\",\"args\":[]"), std::string::npos) << records[1];
  EXPECT_EQ(runner.calls.size(), 2u);
}

}  // namespace
}  // namespace pomly::timer
