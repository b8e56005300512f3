// Terminal input, one line at a time. The program reads standard input through
// one reader, handed to the commands through their context, so that prompts,
// tests and a console layer all share it.
#pragma once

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
  // when nothing could be read; Ended() then tells whether input is over.
  [[nodiscard]] virtual std::optional<std::string> ReadLine() = 0;

  // True once the input can give no more lines (closed, or failed for good),
  // so that asking again would fail at once.
  [[nodiscard]] virtual bool Ended() const = 0;
};

// Lines from a stream (standard input for the program, a string for tests).
// The stream must outlive the reader. Not for concurrent readers.
class StreamLineReader : public LineReader {
 public:
  explicit StreamLineReader(std::istream& in) : in_(&in) {}
  [[nodiscard]] std::optional<std::string> ReadLine() override;
  [[nodiscard]] bool Ended() const override;

 private:
  std::istream* in_;
};

// The process's one reader over standard input.
[[nodiscard]] LineReader& StandardInput();

}  // namespace pomly::ui
