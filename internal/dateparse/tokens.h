// Splits a typed date or phrase into words, numbers and single punctuation
// marks, remembering which tokens touch their predecessor, so the grammar can
// insist that "2024-03-10" is written without blanks while "20 mins" may have
// them. A Cursor walks the tokens; copying it is how the grammar backtracks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pomly::dateparse {

enum class TokenKind {
  kWord,    // a run of ASCII letters, lower-cased
  kNumber,  // a run of ASCII digits
  kPunct,   // any other single byte that isn't white space
};

struct Token {
  TokenKind kind;
  std::string text;
  bool glued = false;  // no white space between this token and the one before
};

// The tokens of text, in order. White space only separates tokens; letters are
// lower-cased (ASCII only), and bytes outside ASCII become punctuation tokens,
// which no rule accepts.
[[nodiscard]] std::vector<Token> Tokenize(std::string_view text);

// A position in a token list, which must outlive the cursor. Every Take*
// consumes one token when it matches and leaves the position alone otherwise.
class Cursor {
 public:
  explicit Cursor(const std::vector<Token>& tokens) : tokens_(&tokens) {}

  [[nodiscard]] bool AtEnd() const { return pos_ == tokens_->size(); }

  // The word w (lower case).
  bool TakeWord(std::string_view w);
  // Any word; its text.
  std::optional<std::string_view> TakeAnyWord();
  // The punctuation mark c; with glued, only when it touches the token before.
  bool TakePunct(char c, bool glued);
  // A number of min_digits..max_digits digits (at most 18); with glued, only
  // when it touches the token before. Its value, and its digit count in *digits.
  std::optional<int64_t> TakeNumber(size_t min_digits, size_t max_digits, bool glued,
                                    size_t* digits = nullptr);
  // True when the next token touches the one before it.
  [[nodiscard]] bool NextGlued() const { return !AtEnd() && (*tokens_)[pos_].glued; }

 private:
  const Token* next() const { return AtEnd() ? nullptr : &(*tokens_)[pos_]; }

  const std::vector<Token>* tokens_;
  size_t pos_ = 0;
};

// Runs f on a copy of cur and moves cur past what f consumed only when f's
// result is truthy, so a failed alternative leaves no trace.
template <typename F>
auto Attempt(Cursor& cur, F&& f) -> decltype(f(cur)) {
  Cursor trial = cur;
  auto result = f(trial);
  if (result) cur = trial;
  return result;
}

}  // namespace pomly::dateparse
