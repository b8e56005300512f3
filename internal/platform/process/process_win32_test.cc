// The Windows counterparts of process_test.cc. They start
// pomly_process_probe (beside the test program) where those start a POSIX
// shell. The POSIX test of signal masks and dispositions has none: Windows
// children inherit neither.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "internal/platform/process/process.h"
#include "internal/platform/win32.h"
#include "internal/testing/test_util.h"

namespace pomly::process {
namespace {

using pomly::testing::ScopedEnv;
using pomly::testing::ScopedTempDir;
namespace win32 = platform::win32;

constexpr const char* kProbe = "pomly_process_probe";

// Binary mode keeps line ends as the child wrote them, so a stray carriage return would show up in
// a comparison. A file that can't be opened reads as an empty string.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Points one of this process's standard handles somewhere else for the life
// of the object.
class ScopedStdHandle {
 public:
  // The handles are borrowed: neither target nor the saved one is closed here, so the caller must
  // keep target open for the life of the object. The setting belongs to the whole process, not to
  // one thread.
  ScopedStdHandle(DWORD which, HANDLE target) : which_(which), saved_(GetStdHandle(which)) {
    SetStdHandle(which, target);
  }
  ~ScopedStdHandle() { SetStdHandle(which_, saved_); }
  ScopedStdHandle(const ScopedStdHandle&) = delete;
  ScopedStdHandle& operator=(const ScopedStdHandle&) = delete;

 private:
  DWORD which_;
  HANDLE saved_;
};

TEST(RunTest, ExitStatuses) {
  // A want of nullptr stands for success, since Run reports a non-zero status by throwing. For
  // example, "3" must come back as the error text "exit status 3".
  const struct {
    const char* status;
    const char* want;  // nullptr: no error
  } cases[] = {
      {"0", nullptr}, {"1", "exit status 1"}, {"3", "exit status 3"}, {"255", "exit status 255"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    if (c.want == nullptr) {
      EXPECT_NO_THROW(process::Run(kProbe, {"exit", c.status}, Stdio::kNull));
    } else {
      EXPECT_ERROR(process::Run(kProbe, {"exit", c.status}, Stdio::kNull), c.want);
    }
  }
}

TEST(RunTest, ProgramThatCannotStart) {
  ScopedTempDir dir;
  const std::string not_executable = (dir / "plain-file.exe").string();
  // The unnamed stream is closed at the end of this statement, so the text is on file and no
  // handle is open when Run tries to start it.
  std::ofstream(not_executable) << "not a program\n";
  // Expected texts come from the system's own message lookup rather than being spelled out, so
  // they match whatever wording this system uses.
  const std::string missing = win32::ErrorText(ERROR_FILE_NOT_FOUND);
  const struct {
    std::string program;
    std::string want;
    Code code;
  } cases[] = {
      {"pomly-no-such-program", R"(unable to start "pomly-no-such-program": )" + missing,
       Code::kNotFound},
      // The name is quoted with its backslashes escaped, as on every system.
      {(dir / "missing.exe").string(),
       fmt::format("unable to start {:?}: {}", (dir / "missing.exe").string(), missing),
       Code::kNotFound},
      {not_executable,
       fmt::format("unable to start {:?}: {}", not_executable,
                   win32::ErrorText(ERROR_BAD_EXE_FORMAT)),
       Code::kIo},
      {"", R"(unable to start "": )" + missing, Code::kNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    // Caught by hand because the code matters as well as the text: a program that isn't there
    // gives kNotFound, while a file that exists but isn't a program gives kIo.
    try {
      process::Run(c.program, {}, Stdio::kNull);
      ADD_FAILURE() << "started";
    } catch (const Error& err) {
      EXPECT_EQ(err.what(), c.want);
      EXPECT_EQ(err.code(), c.code);
    }
  }
}

// The quoting must survive the child's own splitting of its command line:
// spaces, quotes, backslashes before quotes and at the end, empty arguments.
TEST(RunTest, PassesArgumentsEnvironmentAndDirectoryUnchanged) {
  ScopedTempDir dir;
  const auto out = dir / "args.txt";
  ScopedEnv env("POMLY_PROCESS_PROBE", "from parent");
  // Some entries guard against more than bad splitting: %USERPROFILE% must arrive unexpanded, and
  // the last one has letters outside ASCII, which must survive the conversion to and from wide
  // characters.
  const std::vector<std::string> args = {"two words",
                                         "colon: inside",
                                         "",
                                         "'quoted'",
                                         "say \"hi\"",
                                         R"(C:\folder\)",
                                         R"(back\"slash)",
                                         R"(\\server\share)",
                                         "%USERPROFILE%",
                                         "tab\there",
                                         "ünïcödé"};
  // The first two arguments steer the probe: what to do and where to write its report. Only those
  // after them are expected back.
  std::vector<std::string> all = {"args", out.string()};
  all.insert(all.end(), args.begin(), args.end());
  process::Run(kProbe, all, Stdio::kNull);
  // The report holds the variable's value, the working directory, the number of arguments and then
  // one argument per line. With the 11 arguments above the third line is "11"; if the empty one
  // were lost it would be "10".
  std::string want = "from parent\n" + std::filesystem::current_path().string() + "\n" +
                     std::to_string(args.size()) + "\n";
  for (const auto& a : args) want += a + "\n";
  EXPECT_EQ(readFile(out), want);
}

// With kNull nothing is read from our input and nothing is written to our
// output or error; with kInherit the child shares them.
TEST(RunTest, NullStreamsKeepTheChildAwayFromTheTerminal) {
  for (Stdio mode : {Stdio::kNull, Stdio::kInherit}) {
    SCOPED_TRACE(mode == Stdio::kNull ? "null" : "inherit");
    ScopedTempDir dir;
    const auto captured = dir / "captured.txt";
    // Without security attributes this handle is not inheritable, and neither are those of the
    // pipe below. In the kInherit round the child can therefore use them only if Run arranges it.
    HANDLE out = CreateFileW(captured.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                             CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
    DWORD written = 0;
    // Six bytes fit in the pipe's buffer, so this returns although nobody is reading yet.
    ASSERT_TRUE(WriteFile(write_end, "typed\n", 6, &written, nullptr));
    // With the last write end closed, a reader gets "typed" and then end of file instead of
    // waiting for more.
    CloseHandle(write_end);
    {
      ScopedStdHandle in(STD_INPUT_HANDLE, read_end);
      ScopedStdHandle o(STD_OUTPUT_HANDLE, out);
      // Output and error share one handle and so one file position: the second text lands after
      // the first instead of over it.
      ScopedStdHandle e(STD_ERROR_HANDLE, out);
      if (mode == Stdio::kNull) {
        EXPECT_NO_THROW(process::Run(kProbe, {"stdio"}, mode));
      } else {
        // The two rounds differ in the exit status too: 7 with the shared streams, 0 with kNull.
        EXPECT_ERROR(process::Run(kProbe, {"stdio"}, mode), "exit status 7");
      }
    }
    CloseHandle(read_end);
    CloseHandle(out);
    // The block above has put the standard handles back before these two are closed, so the
    // process is never left with closed ones.
    EXPECT_EQ(readFile(captured), mode == Stdio::kNull ? "" : "to-stdout\nto-stderr\n");
  }
}

TEST(RunTest, ChildGetsNoHandlesBeyondItsStandardStreams) {
  ScopedTempDir dir;
  const auto file = dir / "inherit-probe.txt";
  // TRUE makes the handle inheritable, so a child started with plain handle inheritance would
  // receive it. Keeping it out is then up to Run.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, &inherit,
                         CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // An inherited handle has the same value in the child as here, so the number is enough for the
  // probe to look for it. The file name goes along because an unrelated handle in the child may
  // happen to have that number.
  const std::string value = std::to_string(reinterpret_cast<intptr_t>(h));
  EXPECT_NO_THROW(process::Run(kProbe, {"handle", value, "inherit-probe.txt"}, Stdio::kNull));
  EXPECT_NO_THROW(process::Run(kProbe, {"handle", value, "inherit-probe.txt"}, Stdio::kInherit));
  CloseHandle(h);
}

}  // namespace
}  // namespace pomly::process
