// Terminal input, one line at a time. The program reads standard input through
// one reader, handed to the commands through their context, so that prompts,
// tests and a console layer all share it.
#pragma once

#include <cstdio>
#include <istream>
#include <optional>
#include <string>

namespace pomly::ui {

// The seam that tests replace.
class LineReader {
 public:
  virtual ~LineReader() = default;

  // Reads up to and including the next line break and gives the text read,
  // with the line break when there was one (a last line may lack it). nullopt
  // when nothing could be read; Ended() and ReadError() then tell why.
  [[nodiscard]] virtual std::optional<std::string> ReadLine() = 0;

  // True when the last read found no more input: its end, or a read error
  // that asking again would only repeat. On a terminal the end of input is a
  // key (Ctrl-D) that ends that one read: the next ReadLine waits for the
  // user again. Elsewhere the end is final and every later read fails at once.
  [[nodiscard]] virtual bool Ended() const = 0;

  // The system's words for the last read's failure when it was an error, not
  // the end of input ("Is a directory" for a folder); nullopt otherwise.
  [[nodiscard]] virtual std::optional<std::string> ReadError() const { return std::nullopt; }
};

// Lines from a stream (a string for tests). The stream must outlive the
// reader. Not for concurrent readers.
class StreamLineReader : public LineReader {
 public:
  explicit StreamLineReader(std::istream& in) : in_(&in) {}
  [[nodiscard]] std::optional<std::string> ReadLine() override;
  [[nodiscard]] bool Ended() const override;

 private:
  std::istream* in_;
};

// Lines from a stream that reads through a C library file: std::cin over
// stdin for the program. The file tells a read error from the end of input.
// With terminal set, an end of input ends only the read that met it. The
// stream and the file must outlive the reader. Not for concurrent readers.
class StdioLineReader final : public LineReader {
 public:
  StdioLineReader(std::istream& in, std::FILE* file, bool terminal)
      : in_(&in), file_(file), terminal_(terminal) {}
  [[nodiscard]] std::optional<std::string> ReadLine() override;
  [[nodiscard]] bool Ended() const override { return ended_; }
  [[nodiscard]] std::optional<std::string> ReadError() const override { return error_; }

 private:
  std::istream* in_;
  std::FILE* file_;
  bool terminal_;
  bool ended_ = false;
  std::optional<std::string> error_;
};

// The process's one reader over standard input.
[[nodiscard]] LineReader& StandardInput();

}  // namespace pomly::ui
