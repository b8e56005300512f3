#include "internal/ui/input.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ext/stdio_sync_filebuf.h>
#include <istream>
#include <string>

#include "internal/testing/test_util.h"

namespace pomly::ui {
namespace {

// A reader over a C library file through the same kind of stream buffer
// std::cin uses over stdin, so end-of-file and error flags behave as they
// do for standard input.
class StdioReader {
 public:
  StdioReader(std::FILE* file, bool terminal)
      : file_(file), buf_(file), in_(&buf_), reader_(in_, file, terminal) {}
  ~StdioReader() { std::fclose(file_); }
  StdioReader(const StdioReader&) = delete;
  StdioReader& operator=(const StdioReader&) = delete;

  LineReader& reader() { return reader_; }

 private:
  std::FILE* file_;
  __gnu_cxx::stdio_sync_filebuf<char> buf_;
  std::istream in_;
  StdioLineReader reader_;
};

// A file that grows while it is read stands for a terminal where the user
// types on after a Ctrl-D, and for a pipe or file whose end was reached.
class StdioLineReaderTest : public ::testing::TestWithParam<bool> {
 protected:
  void Append(const char* text) {
    std::fputs(text, writer_);
    std::fflush(writer_);
  }

  pomly::testing::ScopedTempDir dir_;
  std::string path_ = (dir_.path() / "input").string();
  std::FILE* writer_ = std::fopen(path_.c_str(), "wb");
  ~StdioLineReaderTest() override { std::fclose(writer_); }
};

TEST_P(StdioLineReaderTest, EndOfInputEndsOneReadOnATerminalAndEveryLaterOneElsewhere) {
  const bool terminal = GetParam();
#ifdef _WIN32
  // The file stands in for a terminal, and the Windows C runtime reads no
  // further in a file once it has met its end.
  if (terminal) GTEST_SKIP() << "a file can't stand in for the console here";
#endif
  ASSERT_NE(writer_, nullptr);
  Append("one\n");
  StdioReader r(std::fopen(path_.c_str(), "rb"), terminal);
  LineReader& in = r.reader();

  EXPECT_EQ(in.ReadLine(), "one\n");
  EXPECT_FALSE(in.Ended());
  EXPECT_EQ(in.ReadLine(), std::nullopt);  // Ctrl-D, or the end of a file
  EXPECT_TRUE(in.Ended());
  EXPECT_EQ(in.ReadError(), std::nullopt);

  Append("two\nthree");
  if (terminal) {
    // The next prompt waits for the user again and gets what was typed.
    EXPECT_EQ(in.ReadLine(), "two\n");
    EXPECT_FALSE(in.Ended());
    EXPECT_EQ(in.ReadLine(), "three");  // a line ended by Ctrl-D, not Enter
    EXPECT_TRUE(in.Ended());
    Append("four\n");
    EXPECT_EQ(in.ReadLine(), "four\n");
  } else {
    EXPECT_EQ(in.ReadLine(), std::nullopt);
    EXPECT_TRUE(in.Ended());
  }
}

// A folder as standard input fails every read with an error of its own,
// which is not the end of input; asking again can only repeat it.
TEST_P(StdioLineReaderTest, AReadErrorIsToldFromTheEndOfInputAndIsFinal) {
  std::FILE* folder = std::fopen(dir_.path().string().c_str(), "rb");
  if (folder == nullptr) GTEST_SKIP() << "this system does not open a folder as a file";
  StdioReader r(folder, GetParam());
  LineReader& in = r.reader();
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(in.ReadLine(), std::nullopt);
    EXPECT_TRUE(in.Ended());
    EXPECT_EQ(in.ReadError(), std::string(std::strerror(EISDIR)));
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, StdioLineReaderTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Terminal" : "PipeOrFile";
                         });

}  // namespace
}  // namespace pomly::ui
