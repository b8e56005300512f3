// Terminal input, one line at a time. The program reads standard input through
// one reader, handed to the commands through their context, so that prompts,
// tests and a console layer all share it. The reader also owns what the
// terminal does with keys typed while nothing is asked (a countdown): they
// are not echoed, and they are dropped before the next prompt.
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

  // A reader over a terminal stops its echo until RestoreEcho (the process's
  // ways out restore it too), and DiscardTyped drops keys typed but not read
  // yet. Readers of anything else (pipes, files, tests' strings) leave their
  // input as it is: these do nothing.
  virtual void StopEcho() {}
  virtual void RestoreEcho() {}
  virtual void DiscardTyped() {}
};

// Keeps a reader's echo stopped from construction until Restore or
// destruction, whichever comes first; the reader must outlive it.
class ScopedEchoOff {
 public:
  explicit ScopedEchoOff(LineReader& in) : in_(&in) { in_->StopEcho(); }
  ~ScopedEchoOff() { Restore(); }
  ScopedEchoOff(const ScopedEchoOff&) = delete;
  ScopedEchoOff& operator=(const ScopedEchoOff&) = delete;

  void Restore() {
    if (in_ == nullptr) return;
    in_->RestoreEcho();
    in_ = nullptr;
  }

 private:
  LineReader* in_;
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
// With terminal set, an end of input ends only the read that met it, and the
// echo and discard calls act on the terminal of standard input. The stream
// and the file must outlive the reader. Not for concurrent readers.
class StdioLineReader final : public LineReader {
 public:
  StdioLineReader(std::istream& in, std::FILE* file, bool terminal)
      : in_(&in), file_(file), terminal_(terminal) {}
  [[nodiscard]] std::optional<std::string> ReadLine() override;
  [[nodiscard]] bool Ended() const override { return ended_; }
  [[nodiscard]] std::optional<std::string> ReadError() const override { return error_; }
  void StopEcho() override;
  void RestoreEcho() override;
  void DiscardTyped() override;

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
