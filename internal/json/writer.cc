/*
 * Writes values as compact JSON into one string, and checks or reverses the string form it writes.
 * Calls that start a key or a value go through beforeValue, which decides on a comma from a stack
 * holding one flag per open container and from a flag that Key sets. AppendQuoted defines the
 * escaping, ScanQuoted accepts that form with HTML escaping on, and UnquoteWritten undoes it
 * without validating, so it belongs after ScanQuoted. A change to the escapes in one of these
 * three has to be carried through to the others.
 */
#include "internal/json/writer.h"

#include <array>
#include <charconv>
#include <cmath>

#include "internal/errors/error.h"
#include "internal/text/text.h"

namespace pomly::json {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendUnicodeEscape(std::string& out, unsigned code) {
  out += "\\u";
  out += kHex[(code >> 12) & 0xF];
  out += kHex[(code >> 8) & 0xF];
  out += kHex[(code >> 4) & 0xF];
  out += kHex[code & 0xF];
}

// What ScanQuoted does with each byte inside a string: kPlain bytes stand for
// themselves in the writer's form, kEscape starts an escape, kMultiByte starts
// a UTF-8 sequence, kRejected never appears raw (the closing quote is handled
// before the table is consulted).
enum ByteClass : unsigned char { kPlain, kEscape, kMultiByte, kRejected };

constexpr std::array<ByteClass, 256> makeByteClasses() {
  std::array<ByteClass, 256> classes{};
  for (unsigned c = 0; c < 256; ++c) {
    // The HTML characters are refused raw because the form checked is the one with escape_html on.
    // 0x7f ends up as kPlain, since AppendQuoted copies it unescaped.
    if (c < 0x20 || c == '"' || c == '<' || c == '>' || c == '&') {
      classes[c] = kRejected;
    } else if (c == '\\') {
      classes[c] = kEscape;
    } else if (c >= 0x80) {
      classes[c] = kMultiByte;
    } else {
      classes[c] = kPlain;
    }
  }
  return classes;
}
constexpr std::array<ByteClass, 256> kByteClasses = makeByteClasses();

// The code point of four lower-case hex digits at s, or -1.
int lowerHex4(std::string_view s) {
  if (s.size() < 4) return -1;
  int v = 0;
  for (size_t i = 0; i < 4; ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      v = v * 16 + (c - '0');
    } else if (c >= 'a' && c <= 'f') {
      v = v * 16 + (c - 'a' + 10);
    } else {
      return -1;
    }
  }
  return v;
}

// True for a code point that AppendQuoted writes as \uXXXX.
bool writtenAsUnicodeEscape(int code) {
  // Catches the -1 of lowerHex4, so malformed digits count as not written by AppendQuoted.
  if (code < 0) return false;
  if (code < 0x20) return code != '\n' && code != '\r' && code != '\t';
  return code == '<' || code == '>' || code == '&' || code == 0x2028 || code == 0x2029;
}

}  // namespace

size_t ScanQuoted(std::string_view text, size_t pos) {
  constexpr size_t kNo = std::string_view::npos;
  if (pos >= text.size() || text[pos] != '"') return kNo;
  size_t i = pos + 1;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"') return i + 1;
    switch (kByteClasses[c]) {
      case kPlain:
        ++i;
        break;
      case kRejected:
        return kNo;
      case kEscape: {
        if (i + 1 >= text.size()) return kNo;
        const char e = text[i + 1];
        if (e == '"' || e == '\\' || e == 'n' || e == 'r' || e == 't') {
          i += 2;
        } else if (e == 'u' && writtenAsUnicodeEscape(lowerHex4(text.substr(i + 2)))) {
          i += 6;
        } else {
          return kNo;
        }
        break;
      }
      case kMultiByte: {
        const text::Rune r = text::DecodeUtf8(text.substr(i));
        // Size 0 marks invalid UTF-8, which the writer would have replaced; the two separators
        // would have been escaped.
        if (r.size == 0 || r.code == 0x2028 || r.code == 0x2029) return kNo;
        i += r.size;
        break;
      }
    }
  }
  return kNo;  // no closing quote
}

std::string UnquoteWritten(std::string_view quoted) {
  std::string out;
  // Keeps size() - 2 below from wrapping around on an empty or one-byte input.
  if (quoted.size() < 2) return out;
  const std::string_view body = quoted.substr(1, quoted.size() - 2);
  out.reserve(body.size());
  size_t i = 0;
  while (i < body.size()) {
    const size_t escape = body.find('\\', i);
    // With no escape left, escape is npos and substr clamps the huge count to the rest of body, so
    // the tail is copied before the loop ends.
    out.append(body.substr(i, escape - i));
    if (escape == std::string_view::npos || escape + 1 >= body.size()) break;
    const char e = body[escape + 1];
    i = escape + 2;
    switch (e) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        // The writer's \u escapes are of code points below U+FFFF that are
        // no surrogates: one to three bytes of UTF-8.
        const int code = lowerHex4(body.substr(i));
        if (code < 0) return out;
        i += 4;
        const auto c = static_cast<unsigned>(code);
        if (c < 0x80) {
          out += static_cast<char>(c);
        } else if (c < 0x800) {
          out += static_cast<char>(0xc0 | (c >> 6));
          out += static_cast<char>(0x80 | (c & 0x3f));
        } else {
          // U+2028 takes this branch: 0x2028 becomes the bytes e2 80 a8.
          out += static_cast<char>(0xe0 | (c >> 12));
          out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
          out += static_cast<char>(0x80 | (c & 0x3f));
        }
        break;
      }
      default:  // '"' and '\\'
        out += e;
    }
  }
  return out;
}

void AppendQuoted(std::string& out, std::string_view s, bool escape_html) {
  out.reserve(out.size() + s.size() + 2);
  out += '"';
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '<':
        case '>':
        case '&':
          if (escape_html) {
            appendUnicodeEscape(out, c);
          } else {
            out += static_cast<char>(c);
          }
          break;
        default:
          if (c < 0x20) {
            appendUnicodeEscape(out, c);
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    const text::Rune r = text::DecodeUtf8(s.substr(i));
    const char32_t code = r.code;
    const size_t len = r.size;
    // Moving on by a single byte lets decoding resume right after it, so the cut-off pair e2 82
    // gives two replacements. They are written as an escape, while a real U+FFFD is copied as its
    // bytes.
    if (len == 0) {
      // One replacement character per byte that starts no valid sequence.
      out += "\\ufffd";
      ++i;
      continue;
    }
    if (code == 0x2028 || code == 0x2029) {
      // Valid JSON, but line terminators in JavaScript source.
      appendUnicodeEscape(out, code);
    } else {
      out.append(s.substr(i, len));
    }
    i += len;
  }
  out += '"';
}

// A value after a key takes no comma, because Key has already counted the member. Otherwise the
// innermost container's flag decides: in [1,2] the first element only sets it, and the second
// finds it set and adds the comma. At top level the stack is empty and nothing is written.
void Writer::beforeValue() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!has_element_.empty()) {
    if (has_element_.back()) out_ += ',';
    has_element_.back() = true;
  }
}

void Writer::BeginObject() {
  beforeValue();
  out_ += '{';
  has_element_.push_back(false);
}

void Writer::EndObject() {
  out_ += '}';
  // Needs a matching Begin: pop_back on an empty vector is undefined behaviour.
  has_element_.pop_back();
}

void Writer::BeginArray() {
  beforeValue();
  out_ += '[';
  has_element_.push_back(false);
}

void Writer::EndArray() {
  out_ += ']';
  has_element_.pop_back();
}

void Writer::Key(std::string_view k) {
  beforeValue();
  AppendQuoted(out_, k, escape_html_);
  out_ += ':';
  after_key_ = true;
}

void Writer::String(std::string_view s) {
  beforeValue();
  AppendQuoted(out_, s, escape_html_);
}

void Writer::Int(int64_t v) {
  beforeValue();
  // The longest int64_t, -9223372036854775808, takes 20 characters, so to_chars can't run out of
  // room. It writes no terminator; res.ptr marks the end.
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, res.ptr);
}

void Writer::Uint(uint64_t v) {
  beforeValue();
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, res.ptr);
}

void Writer::Bool(bool v) {
  beforeValue();
  out_ += v ? "true" : "false";
}

void Writer::Null() {
  beforeValue();
  out_ += "null";
}

void Writer::Double(double v) {
  // Checked before beforeValue, so a throw leaves the text and the comma state as they were.
  if (!std::isfinite(v)) throw Errorf(Code::kInvalid, "json: unsupported value: {}", v);
  beforeValue();
  char buf[64];
  // Zero is kept out of the exponent form, which would give 0e+00.
  const double abs = std::fabs(v);
  // Plain decimal notation for ordinary magnitudes, exponent form only for
  // very small or very large ones; always the shortest exact digits.
  const bool exponent = abs != 0 && (abs < 1e-6 || abs >= 1e21);
  // The switch at 1e21 also bounds the length: 1e300 in fixed form would need 301 digits and
  // overflow buf.
  auto res = std::to_chars(buf, buf + sizeof buf, v,
                           exponent ? std::chars_format::scientific : std::chars_format::fixed);
  std::string_view text(buf, static_cast<size_t>(res.ptr - buf));
  const size_t n = text.size();
  // to_chars pads exponents to two digits. For "1e-07", n is 5 and the '0' sits at index 3, so
  // "1e-" is copied and then "7". "1e-10" has a '1' there and stays whole. Positive exponents
  // start at 21 and need no trimming.
  if (exponent && n >= 4 && text[n - 4] == 'e' && text[n - 3] == '-' && text[n - 2] == '0') {
    // "1e-07" is written "1e-7": a negative one-digit exponent is not padded.
    out_.append(text.substr(0, n - 2));
    out_ += text[n - 1];
    return;
  }
  out_.append(text);
}

void Writer::Raw(std::string_view encoded_json) {
  beforeValue();
  // Nothing checks this text, so malformed input makes the whole output malformed.
  out_.append(encoded_json);
}

std::string Writer::Take() {
  std::string out = std::move(out_);
  // A moved-from string has unspecified contents, so it is emptied explicitly. Clearing the stack
  // and key flag as well keeps an unfinished value from affecting the next one.
  out_.clear();
  has_element_.clear();
  after_key_ = false;
  return out;
}

}  // namespace pomly::json
