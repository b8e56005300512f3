#include "internal/platform/process/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "internal/testing/test_util.h"

namespace pomly::process {
namespace {

using pomly::testing::ScopedEnv;
using pomly::testing::ScopedTempDir;

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Points one of this process's standard descriptors somewhere else for the
// life of the object.
class ScopedRedirect {
 public:
  ScopedRedirect(int fd, int target) : fd_(fd), saved_(dup(fd)) { dup2(target, fd); }
  ~ScopedRedirect() {
    dup2(saved_, fd_);
    close(saved_);
  }
  ScopedRedirect(const ScopedRedirect&) = delete;
  ScopedRedirect& operator=(const ScopedRedirect&) = delete;

 private:
  int fd_;
  int saved_;
};

TEST(RunTest, ExitStatuses) {
  const struct {
    std::string script;
    const char* want;  // nullptr: no error
  } cases[] = {
      {"exit 0", nullptr},
      {"exit 1", "exit status 1"},
      {"exit 3", "exit status 3"},
      {"exit 255", "exit status 255"},
      {"kill -KILL $$", "signal: Killed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    if (c.want == nullptr) {
      EXPECT_NO_THROW(process::Run("sh", {"-c", c.script}, Stdio::kNull));
    } else {
      EXPECT_ERROR(process::Run("sh", {"-c", c.script}, Stdio::kNull), c.want);
    }
  }
}

TEST(RunTest, ProgramThatCannotStart) {
  ScopedTempDir dir;
  const std::string not_executable = (dir / "plain-file").string();
  std::ofstream(not_executable) << "#!/bin/sh\nexit 0\n";

  const struct {
    std::string program;
    std::string want;
    Code code;
  } cases[] = {
      {"pomly-no-such-program",
       R"(unable to start "pomly-no-such-program": No such file or directory)", Code::kNotFound},
      // A name with options in it is one program name, not a command line.
      {"true -w", R"(unable to start "true -w": No such file or directory)", Code::kNotFound},
      {(dir / "missing").string(),
       "unable to start \"" + (dir / "missing").string() + "\": No such file or directory",
       Code::kNotFound},
      {not_executable, "unable to start \"" + not_executable + "\": Permission denied", Code::kIo},
      {"", R"(unable to start "": No such file or directory)", Code::kNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_ERROR(process::Run(c.program, {}, Stdio::kInherit), c.want);
    try {
      process::Run(c.program, {}, Stdio::kInherit);
    } catch (const Error& err) {
      EXPECT_EQ(err.code(), c.code);
    }
  }
}

TEST(RunTest, PassesArgumentsEnvironmentAndDirectoryUnchanged) {
  ScopedTempDir dir;
  const auto out = dir / "args.txt";
  ScopedEnv env("POMLY_PROCESS_PROBE", "from parent");
  // $0 is the output path; each later argument is written on its own line.
  process::Run("sh",
               {"-c", R"sh(printf '%s\n' "$POMLY_PROCESS_PROBE" "$(pwd -P)" "$#" "$@" > "$0")sh",
                out.string(), "two words", "colon: inside", "", "'quoted'", "$HOME"},
               Stdio::kNull);
  const std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(readFile(out), "from parent\n" + std::filesystem::canonical(cwd).string() +
                               "\n5\ntwo words\ncolon: inside\n\n'quoted'\n$HOME\n");
}

// Extra variables are added to the child's environment and replace ours of
// the same name; the rest of ours passes unchanged, and ours is not touched.
TEST(RunTest, ExtraVariablesReachOnlyTheChild) {
  ScopedTempDir dir;
  const auto out = dir / "env.txt";
  ScopedEnv kept("POMLY_PROCESS_KEPT", "kept");
  ScopedEnv replaced("POMLY_PROCESS_REPLACED", "ours");
  process::Run(
      "sh",
      {"-c",
       R"sh(printf '%s\n' "$POMLY_PROCESS_KEPT" "$POMLY_PROCESS_REPLACED" "$POMLY_PROCESS_NEW" > "$0"; env | grep -c '^POMLY_PROCESS_REPLACED=' >> "$0")sh",
       out.string()},
      Stdio::kNull, {{"POMLY_PROCESS_REPLACED", "theirs"}, {"POMLY_PROCESS_NEW", "a b=c"}});
  EXPECT_EQ(readFile(out), "kept\ntheirs\na b=c\n1\n");
  EXPECT_STREQ(std::getenv("POMLY_PROCESS_REPLACED"), "ours");
  EXPECT_EQ(std::getenv("POMLY_PROCESS_NEW"), nullptr);
}

// Which of the child's streams reach ours depends on the mode: with kNull
// nothing is read from our input and nothing is written to our output or error.
TEST(RunTest, NullStreamsKeepTheChildAwayFromTheTerminal) {
  const std::string script = R"(echo to-stdout; echo to-stderr >&2; if read line; then exit 7; fi)";
  for (Stdio mode : {Stdio::kNull, Stdio::kInherit}) {
    SCOPED_TRACE(mode == Stdio::kNull ? "null" : "inherit");
    ScopedTempDir dir;
    const auto captured = dir / "captured.txt";
    int out_fd = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(out_fd, 0);
    int in_pipe[2];
    ASSERT_EQ(pipe2(in_pipe, O_CLOEXEC), 0);
    ASSERT_EQ(write(in_pipe[1], "typed\n", 6), 6);
    close(in_pipe[1]);
    {
      ScopedRedirect in(0, in_pipe[0]);
      ScopedRedirect out(1, out_fd);
      ScopedRedirect err(2, out_fd);
      if (mode == Stdio::kNull) {
        EXPECT_NO_THROW(process::Run("sh", {"-c", script}, mode));
      } else {
        EXPECT_ERROR(process::Run("sh", {"-c", script}, mode), "exit status 7");
      }
    }
    close(in_pipe[0]);
    close(out_fd);
    EXPECT_EQ(readFile(captured), mode == Stdio::kNull ? "" : "to-stdout\nto-stderr\n");
  }
}

// The timer blocks or ignores signals in its own threads; the child starts
// with every signal deliverable and at its default action.
TEST(RunTest, ChildStartsWithDefaultSignalHandling) {
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  sigset_t old_mask;
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &term, &old_mask), 0);
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction old_int = {};
  ASSERT_EQ(sigaction(SIGINT, &ignore, &old_int), 0);

  EXPECT_ERROR(process::Run("sh", {"-c", "kill -TERM $$; exit 0"}, Stdio::kNull),
               "signal: Terminated");
  EXPECT_ERROR(process::Run("sh", {"-c", "kill -INT $$; exit 0"}, Stdio::kNull),
               "signal: Interrupt");

  sigaction(SIGINT, &old_int, nullptr);
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
}

TEST(RunTest, ChildGetsNoDescriptorsBeyondItsStandardStreams) {
  int fd = open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
  ASSERT_GE(fd, 0);
  ASSERT_EQ(dup2(fd, 57), 57);
  close(fd);
  EXPECT_NO_THROW(
      process::Run("sh", {"-c", "if [ -e /proc/self/fd/57 ]; then exit 9; fi"}, Stdio::kNull));
  EXPECT_NO_THROW(
      process::Run("sh", {"-c", "if [ -e /proc/self/fd/57 ]; then exit 9; fi"}, Stdio::kInherit));
  close(57);
}

}  // namespace
}  // namespace pomly::process
