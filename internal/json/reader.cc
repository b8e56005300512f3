#include "internal/json/reader.h"

#include <charconv>
#include <cstring>

#include "internal/errors/error.h"

namespace pomly::json {
namespace {

using detail::Cursor;

// Deeper nesting than any record of ours is refused rather than followed,
// so hostile input can't exhaust the stack.
constexpr int kMaxDepth = 512;

[[noreturn]] void failAt(const Cursor& c, std::string_view what) {
  throw Errorf(Code::kCorrupt, "invalid JSON: {} at offset {}", what, c.pos - c.begin);
}

[[noreturn]] void failUnexpected(const Cursor& c) {
  if (c.pos == c.end) failAt(c, "unexpected end of input");
  const auto ch = static_cast<unsigned char>(*c.pos);
  if (ch >= 0x20 && ch < 0x7F) failAt(c, fmt::format("unexpected character '{}'", *c.pos));
  failAt(c, fmt::format("unexpected byte 0x{:02x}", ch));
}

void skipBlanks(Cursor& c) {
  while (c.pos != c.end && (*c.pos == ' ' || *c.pos == '\n' || *c.pos == '\r' || *c.pos == '\t')) {
    ++c.pos;
  }
}

// The byte at the cursor; fails at the end of the input.
char peek(const Cursor& c) {
  if (c.pos == c.end) failUnexpected(c);
  return *c.pos;
}

void expect(Cursor& c, char ch) {
  if (c.pos == c.end || *c.pos != ch) failUnexpected(c);
  ++c.pos;
}

std::string_view typeName(const Cursor& c) {
  switch (peek(c)) {
    case '{':
      return "an object";
    case '[':
      return "an array";
    case '"':
      return "a string";
    case 't':
    case 'f':
      return "a boolean";
    case 'n':
      return "null";
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
      return "a number";
    default:
      failUnexpected(c);
  }
}

[[noreturn]] void failType(const Cursor& c, std::string_view wanted) {
  throw Errorf(Code::kCorrupt, "expected {}, found {}", wanted, typeName(c));
}

// Runs fn and prefixes any error it throws with the member or element name,
// which what() makes only then: records are read by the ten thousand.
template <typename What, typename Fn>
void withContext(What&& what, Fn&& fn) {
  try {
    fn();
  } catch (const Error& e) {
    throw e.Wrap(what());
  }
}

bool isDigit(char ch) { return ch >= '0' && ch <= '9'; }

// Reads a literal (true, false, null) whose first letter is at the cursor.
void readLiteral(Cursor& c, std::string_view word) {
  if (static_cast<size_t>(c.end - c.pos) < word.size() ||
      std::memcmp(c.pos, word.data(), word.size()) != 0) {
    failAt(c, "invalid literal");
  }
  c.pos += word.size();
}

// The text of a number at the cursor, checked against the JSON grammar; the
// cursor moves past it. is_integer tells whether it has neither a fraction
// nor an exponent.
std::string_view readNumber(Cursor& c, bool& is_integer) {
  const char* start = c.pos;
  if (c.pos != c.end && *c.pos == '-') ++c.pos;
  if (c.pos == c.end || !isDigit(*c.pos)) failAt(c, "invalid number");
  if (*c.pos == '0') {
    ++c.pos;
  } else {
    while (c.pos != c.end && isDigit(*c.pos)) ++c.pos;
  }
  is_integer = true;
  if (c.pos != c.end && *c.pos == '.') {
    is_integer = false;
    ++c.pos;
    if (c.pos == c.end || !isDigit(*c.pos)) failAt(c, "invalid number");
    while (c.pos != c.end && isDigit(*c.pos)) ++c.pos;
  }
  if (c.pos != c.end && (*c.pos == 'e' || *c.pos == 'E')) {
    is_integer = false;
    ++c.pos;
    if (c.pos != c.end && (*c.pos == '+' || *c.pos == '-')) ++c.pos;
    if (c.pos == c.end || !isDigit(*c.pos)) failAt(c, "invalid number");
    while (c.pos != c.end && isDigit(*c.pos)) ++c.pos;
  }
  return {start, static_cast<size_t>(c.pos - start)};
}

// Length of the well-formed UTF-8 sequence starting at p (whose first byte is
// 0x80 or above), or 0 when it is not well formed.
size_t utf8Length(const char* p, const char* end) {
  const auto b0 = static_cast<unsigned char>(p[0]);
  size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (static_cast<size_t>(end - p) < n) return 0;
  const auto b1 = static_cast<unsigned char>(p[1]);
  if (b1 < lo || b1 > hi) return 0;
  for (size_t i = 2; i < n; ++i) {
    const auto b = static_cast<unsigned char>(p[i]);
    if (b < 0x80 || b > 0xBF) return 0;
  }
  return n;
}

// What a malformed text reads as in its place.
constexpr uint32_t kReplacement = 0xFFFD;

void appendUtf8(std::string* out, uint32_t cp) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Four hex digits after "\u".
uint32_t readHex4(Cursor& c) {
  if (c.end - c.pos < 4) failAt(c, "invalid escape");
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    const char ch = *c.pos++;
    v <<= 4;
    if (ch >= '0' && ch <= '9') {
      v |= static_cast<uint32_t>(ch - '0');
    } else if (ch >= 'a' && ch <= 'f') {
      v |= static_cast<uint32_t>(ch - 'a' + 10);
    } else if (ch >= 'A' && ch <= 'F') {
      v |= static_cast<uint32_t>(ch - 'A' + 10);
    } else {
      --c.pos;
      failAt(c, "invalid escape");
    }
  }
  return v;
}

// Reads the string whose opening quote is at the cursor and moves past its
// closing quote. With out, the unescaped text is stored there; without, the
// string is only checked.
void readString(Cursor& c, std::string* out) {
  expect(c, '"');
  if (out != nullptr) out->clear();
  for (;;) {
    // The plain run up to the next quote, backslash, control or non-ASCII byte.
    const char* run = c.pos;
    while (c.pos != c.end) {
      const auto ch = static_cast<unsigned char>(*c.pos);
      if (ch == '"' || ch == '\\' || ch < 0x20 || ch >= 0x80) break;
      ++c.pos;
    }
    if (out != nullptr) out->append(run, c.pos);
    if (c.pos == c.end) failAt(c, "unterminated string");
    const auto ch = static_cast<unsigned char>(*c.pos);
    if (ch == '"') {
      ++c.pos;
      return;
    }
    if (ch < 0x20) failAt(c, "control character in string");
    if (ch >= 0x80) {
      // A byte that starts no well-formed sequence reads as U+FFFD, one for
      // each such byte, as other readers of these records take it.
      const size_t n = utf8Length(c.pos, c.end);
      if (out != nullptr) {
        if (n == 0) {
          appendUtf8(out, kReplacement);
        } else {
          out->append(c.pos, n);
        }
      }
      c.pos += n == 0 ? 1 : n;
      continue;
    }
    // A backslash.
    ++c.pos;
    if (c.pos == c.end) failAt(c, "unterminated string");
    const char esc = *c.pos++;
    char plain = 0;
    switch (esc) {
      case '"':
      case '\\':
      case '/':
        plain = esc;
        break;
      case 'b':
        plain = '\b';
        break;
      case 'f':
        plain = '\f';
        break;
      case 'n':
        plain = '\n';
        break;
      case 'r':
        plain = '\r';
        break;
      case 't':
        plain = '\t';
        break;
      case 'u': {
        // Half of a surrogate pair without its other half reads as U+FFFD;
        // an escape after a high half that isn't its low half is read on
        // its own.
        uint32_t cp = readHex4(c);
        if (cp >= 0xDC00 && cp <= 0xDFFF) {
          cp = kReplacement;
        } else if (cp >= 0xD800 && cp <= 0xDBFF) {
          const uint32_t high = cp;
          cp = kReplacement;
          if (c.end - c.pos >= 6 && c.pos[0] == '\\' && c.pos[1] == 'u') {
            Cursor ahead = c;
            ahead.pos += 2;
            const uint32_t low = readHex4(ahead);
            if (low >= 0xDC00 && low <= 0xDFFF) {
              cp = 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
              c.pos = ahead.pos;
            }
          }
        }
        if (out != nullptr) appendUtf8(out, cp);
        continue;
      }
      default:
        --c.pos;
        failAt(c, "invalid escape");
    }
    if (out != nullptr) out->push_back(plain);
  }
}

void enter(Cursor& c) {
  if (++c.depth > kMaxDepth) failAt(c, "nesting too deep");
}

void skipValue(Cursor& c);

// Walks the object at the cursor, calling member(key) with the cursor at each
// member's value; member must move the cursor past the value.
template <typename Fn>
void walkObject(Cursor& c, Fn&& member) {
  enter(c);
  expect(c, '{');
  skipBlanks(c);
  if (peek(c) == '}') {
    ++c.pos;
    --c.depth;
    return;
  }
  std::string key;
  for (;;) {
    if (peek(c) != '"') failUnexpected(c);
    readString(c, &key);
    skipBlanks(c);
    expect(c, ':');
    skipBlanks(c);
    member(key);
    skipBlanks(c);
    if (peek(c) == ',') {
      ++c.pos;
      skipBlanks(c);
      continue;
    }
    expect(c, '}');
    --c.depth;
    return;
  }
}

// Walks the array at the cursor, calling element(index) with the cursor at
// each element; element must move the cursor past it.
template <typename Fn>
void walkArray(Cursor& c, Fn&& element) {
  enter(c);
  expect(c, '[');
  skipBlanks(c);
  if (peek(c) == ']') {
    ++c.pos;
    --c.depth;
    return;
  }
  for (size_t index = 0;; ++index) {
    element(index);
    skipBlanks(c);
    if (peek(c) == ',') {
      ++c.pos;
      skipBlanks(c);
      continue;
    }
    expect(c, ']');
    --c.depth;
    return;
  }
}

void skipValue(Cursor& c) {
  switch (peek(c)) {
    case '{':
      walkObject(c, [&](const std::string&) { skipValue(c); });
      return;
    case '[':
      walkArray(c, [&](size_t) { skipValue(c); });
      return;
    case '"':
      readString(c, nullptr);
      return;
    case 't':
      readLiteral(c, "true");
      return;
    case 'f':
      readLiteral(c, "false");
      return;
    case 'n':
      readLiteral(c, "null");
      return;
    default: {
      if (*c.pos != '-' && !isDigit(*c.pos)) failUnexpected(c);
      bool is_integer = false;
      (void)readNumber(c, is_integer);
      return;
    }
  }
}

// Marks v read; reading a value twice is a mistake of the caller.
Cursor& take(Value& v) {
  if (v.consumed()) throw Error("JSON value read twice", Code::kCorrupt);
  v.set_consumed();
  return v.cursor();
}

// Calls fn for each member of the object at the cursor, skipping what fn leaves unread.
void forEachField(Cursor& c, const MemberFn& fn) {
  walkObject(c, [&](const std::string& key) {
    Value value(c);
    withContext([&] { return fmt::format("member \"{}\"", key); },
                [&] {
                  fn(key, value);
                  if (!value.consumed()) skipValue(c);
                });
  });
}

}  // namespace

void ParseObject(std::string_view text, const MemberFn& fn) {
  Cursor c{text.data(), text.data(), text.data() + text.size()};
  skipBlanks(c);
  Value root(c);
  if (!IsNull(root)) {
    if (peek(c) != '{') failType(c, "an object");
    take(root);
    forEachField(c, fn);
  }
  skipBlanks(c);
  if (c.pos != c.end) failAt(c, "content after the value");
}

void ParseArray(std::string_view text, const ElementFn& fn) {
  Cursor c{text.data(), text.data(), text.data() + text.size()};
  skipBlanks(c);
  Value root(c);
  ForEachElement(root, fn);
  skipBlanks(c);
  if (c.pos != c.end) failAt(c, "content after the value");
}

void ForEachMember(Value& v, const MemberFn& fn) {
  if (IsNull(v)) return;
  if (peek(v.cursor()) != '{') failType(v.cursor(), "an object");
  forEachField(take(v), fn);
}

void ForEachElement(Value& v, const ElementFn& fn) {
  if (IsNull(v)) return;
  if (peek(v.cursor()) != '[') failType(v.cursor(), "an array");
  Cursor& c = take(v);
  walkArray(c, [&](size_t index) {
    Value element(c);
    withContext([&] { return fmt::format("element {}", index); },
                [&] {
                  fn(element);
                  if (!element.consumed()) skipValue(c);
                });
  });
}

bool IsNull(Value& v) {
  if (v.consumed()) return false;
  Cursor& c = v.cursor();
  if (peek(c) != 'n') return false;
  readLiteral(c, "null");
  v.set_consumed();
  return true;
}

std::string GetString(Value& v) {
  if (IsNull(v)) return {};
  if (peek(v.cursor()) != '"') failType(v.cursor(), "a string");
  std::string out;
  readString(take(v), &out);
  return out;
}

namespace {

// The number at v's position, which must be one.
std::string_view takeNumber(Value& v, std::string_view wanted, bool integer_only) {
  Cursor& c = v.cursor();
  const char first = peek(c);
  if (first != '-' && !isDigit(first)) failType(c, wanted);
  take(v);
  bool is_integer = false;
  const std::string_view text = readNumber(c, is_integer);
  if (integer_only && !is_integer) {
    throw Errorf(Code::kCorrupt, "expected {}, found a number", wanted);
  }
  return text;
}

template <typename T>
T parseInteger(std::string_view text, std::string_view wanted) {
  T n{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size()) {
    throw Errorf(Code::kCorrupt, "expected {}: {} is out of range", wanted, text);
  }
  return n;
}

}  // namespace

int64_t GetInt(Value& v) {
  if (IsNull(v)) return 0;
  return parseInteger<int64_t>(takeNumber(v, "an integer", true), "an integer");
}

uint64_t GetUint(Value& v) {
  if (IsNull(v)) return 0;
  const std::string_view text = takeNumber(v, "an unsigned integer", true);
  if (text.starts_with('-')) {
    if (text == "-0") return 0;
    throw Errorf(Code::kCorrupt, "expected an unsigned integer: {} is out of range", text);
  }
  return parseInteger<uint64_t>(text, "an unsigned integer");
}

double GetDouble(Value& v) {
  if (IsNull(v)) return 0;
  const std::string_view text = takeNumber(v, "a number", false);
  double d = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
  if (ec != std::errc() || end != text.data() + text.size()) {
    throw Errorf(Code::kCorrupt, "expected a number: {} is out of range", text);
  }
  return d;
}

bool GetBool(Value& v) {
  if (IsNull(v)) return false;
  Cursor& c = v.cursor();
  const char first = peek(c);
  if (first != 't' && first != 'f') failType(c, "a boolean");
  take(v);
  readLiteral(c, first == 't' ? "true" : "false");
  return first == 't';
}

std::optional<std::vector<std::string>> GetStringList(Value& v) {
  if (IsNull(v)) return std::nullopt;
  std::vector<std::string> list;
  ForEachElement(v, [&](Value& element) {
    // A null element reads as the empty text.
    list.push_back(GetString(element));
  });
  return list;
}

std::string GetRaw(Value& v) {
  Cursor& c = take(v);
  const char* start = c.pos;
  skipValue(c);
  return {start, c.pos};
}

}  // namespace pomly::json
