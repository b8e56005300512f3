#include "internal/ui/input.h"

#include <cerrno>
#include <cstring>
#include <iostream>

#include "internal/platform/terminal.h"

namespace pomly::ui {

std::optional<std::string> StreamLineReader::ReadLine() {
  std::string line;
  if (!std::getline(*in_, line)) return std::nullopt;
  // getline stops at end of input without a line break; say which it was.
  if (!in_->eof()) line += '\n';
  return line;
}

bool StreamLineReader::Ended() const { return !in_->good(); }

std::optional<std::string> StdioLineReader::ReadLine() {
  if (ended_) {
    // A pipe or a file has nothing more; neither has a failing terminal.
    if (!terminal_ || error_) return std::nullopt;
    // Ctrl-D ended the last read only. The stream and the C library keep an
    // end-of-file flag that would fail every later read at once: clear both.
    in_->clear();
    std::clearerr(file_);
    ended_ = false;
  }
  std::string line;
  errno = 0;
  if (!std::getline(*in_, line)) {
    const int err = errno;
    ended_ = true;
    // The stream sees an error and the end alike; the file knows which.
    if (std::ferror(file_)) error_ = err != 0 ? std::strerror(err) : "read error";
    return std::nullopt;
  }
  // getline stops at end of input without a line break; say which it was.
  if (in_->eof()) {
    ended_ = true;
  } else {
    line += '\n';
  }
  return line;
}

void StdioLineReader::StopEcho() {
  if (terminal_) platform::StopInputEcho();
}

void StdioLineReader::RestoreEcho() {
  if (terminal_) platform::RestoreInputMode();
}

void StdioLineReader::DiscardTyped() {
  if (terminal_) platform::DiscardTypedInput();
}

LineReader& StandardInput() {
  static StdioLineReader reader(std::cin, stdin, platform::StandardInputIsTerminal());
  return reader;
}

}  // namespace pomly::ui
