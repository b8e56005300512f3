#include "internal/ui/input.h"

#include <iostream>

namespace pomly::ui {

std::optional<std::string> StreamLineReader::ReadLine() {
  std::string line;
  if (!std::getline(*in_, line)) return std::nullopt;
  // getline stops at end of input without a line break; say which it was.
  if (!in_->eof()) line += '\n';
  return line;
}

bool StreamLineReader::Ended() const { return !in_->good(); }

LineReader& StandardInput() {
  static StreamLineReader reader(std::cin);
  return reader;
}

}  // namespace pomly::ui
