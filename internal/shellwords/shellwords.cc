#include "internal/shellwords/shellwords.h"

#include "internal/errors/error.h"

namespace pomly::shellwords {

namespace {

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The characters a backslash escapes inside double quotes.
bool isEscapableInDoubleQuotes(char c) {
  return c == '"' || c == '\\' || c == '$' || c == '`' || c == '\n';
}

}  // namespace

std::vector<std::string> Split(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  // True once the current word has begun, even if it is still empty ('').
  bool in_word = false;
  size_t i = 0;
  const size_t n = text.size();

  auto endWord = [&] {
    if (in_word) words.push_back(std::move(word));
    word.clear();
    in_word = false;
  };

  while (i < n) {
    const char c = text[i];
    if (isSeparator(c)) {
      endWord();
      ++i;
    } else if (c == '\\') {
      if (i + 1 >= n) throw Error(std::string(kUnterminatedEscape), Code::kInvalid);
      // A backslash-newline pair is a line continuation: both vanish and
      // neither starts nor ends a word.
      if (text[i + 1] != '\n') {
        word += text[i + 1];
        in_word = true;
      }
      i += 2;
    } else if (c == '\'') {
      const size_t close = text.find('\'', i + 1);
      if (close == std::string_view::npos) {
        throw Error(std::string(kUnterminatedSingleQuote), Code::kInvalid);
      }
      word.append(text.substr(i + 1, close - i - 1));
      in_word = true;
      i = close + 1;
    } else if (c == '"') {
      in_word = true;
      ++i;
      bool closed = false;
      while (i < n) {
        const char d = text[i];
        if (d == '"') {
          closed = true;
          ++i;
          break;
        }
        if (d == '\\' && i + 1 < n && isEscapableInDoubleQuotes(text[i + 1])) {
          if (text[i + 1] != '\n') word += text[i + 1];
          i += 2;
          continue;
        }
        word += d;
        ++i;
      }
      if (!closed) throw Error(std::string(kUnterminatedDoubleQuote), Code::kInvalid);
    } else {
      word += c;
      in_word = true;
      ++i;
    }
  }
  endWord();
  return words;
}

}  // namespace pomly::shellwords
