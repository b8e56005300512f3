/*
 * Cuts text into tokens in one left-to-right pass, then lets a Cursor consume them one at a time.
 * Letters are lower-cased during the split, so later comparisons can be exact. The Take methods
 * test every condition before moving the position, so a refused token is still there for another
 * rule.
 */
#include "internal/dateparse/tokens.h"

namespace pomly::dateparse {

namespace {

// Plain comparisons don't depend on the locale and accept negative char values, which std::isspace
// doesn't.
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::vector<Token> Tokenize(std::string_view text) {
  std::vector<Token> tokens;
  bool glued = false;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (isSpace(c)) {
      glued = false;
      ++i;
      continue;
    }
    // glued still describes the gap before this token: in "20 mins" the word gets false, in
    // "20mins" true.
    Token token{TokenKind::kPunct, std::string(1, c), glued};
    if (isDigit(c) || isLetter(c)) {
      const bool digits = isDigit(c);
      token.kind = digits ? TokenKind::kNumber : TokenKind::kWord;
      token.text.clear();
      while (i < text.size() && (digits ? isDigit(text[i]) : isLetter(text[i]))) {
        token.text.push_back(lower(text[i]));
        ++i;
      }
    } else {
      ++i;
    }
    tokens.push_back(std::move(token));
    glued = true;
  }
  return tokens;
}

bool Cursor::TakeWord(std::string_view w) {
  const Token* t = next();
  if (t == nullptr || t->kind != TokenKind::kWord || t->text != w) return false;
  ++pos_;
  return true;
}

std::optional<std::string_view> Cursor::TakeAnyWord() {
  const Token* t = next();
  if (t == nullptr || t->kind != TokenKind::kWord) return std::nullopt;
  ++pos_;
  return std::string_view(t->text);
}

bool Cursor::TakePunct(char c, bool glued) {
  const Token* t = next();
  if (t == nullptr || t->kind != TokenKind::kPunct || t->text[0] != c) return false;
  if (glued && !t->glued) return false;
  ++pos_;
  return true;
}

std::optional<int64_t> Cursor::TakeNumber(size_t min_digits, size_t max_digits, bool glued,
                                          size_t* digits) {
  const Token* t = next();
  if (t == nullptr || t->kind != TokenKind::kNumber) return std::nullopt;
  if (glued && !t->glued) return std::nullopt;
  const size_t n = t->text.size();
  // Eighteen digits always fit in int64_t, so the sum below can't overflow. Leading zeros count as
  // digits: "03" has two and yields 3.
  if (n < min_digits || n > max_digits || n > 18) return std::nullopt;
  int64_t value = 0;
  for (char c : t->text) value = value * 10 + (c - '0');
  if (digits != nullptr) *digits = n;
  ++pos_;
  return value;
}

}  // namespace pomly::dateparse
