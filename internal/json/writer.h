// The JSON writer behind every stored and logged form: compact output, members
// in the order the caller writes them, and the program's own escaping of texts
// ("<", ">", "&" optionally as \u003c \u003e \u0026, U+2028/U+2029 always
// escaped, invalid UTF-8 replaced by U+FFFD), which stored files depend on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pomly::json {

// Appends s to out as a JSON string (with quotes). Escapes the quote, the
// backslash, \n, \r, \t, other control characters as \u00XX (lower-case hex),
// U+2028 and U+2029 as \u2028 and \u2029 and, with escape_html, "<", ">" and
// "&" as \u003c, \u003e and \u0026. Each byte that is not part of valid UTF-8
// becomes \ufffd.
void AppendQuoted(std::string& out, std::string_view s, bool escape_html = true);

// Checks the JSON string that starts at text[pos] (its opening quote) against
// the form AppendQuoted(out, s, true) writes for the text s it stands for, and
// gives the position just after its closing quote. Gives std::string_view::npos
// when the string is malformed or written any other way (another escape such
// as \/, \b or \u00e9, upper-case hex, a raw "<", a raw U+2028, invalid
// UTF-8): such a string may still be valid JSON, but reading and writing it
// again would change its bytes. Lets a reader copy stored texts through
// unchanged when they are already in the writer's form.
[[nodiscard]] size_t ScanQuoted(std::string_view text, size_t pos);

// The text that a JSON string in the writer's form stands for: quoted is the
// whole string, quotes included, as ScanQuoted accepted it. What it gives for
// any other string is unspecified (but no read goes outside quoted).
[[nodiscard]] std::string UnquoteWritten(std::string_view quoted);

// Builds one compact JSON value. Commas between array elements and object
// members are inserted automatically; the caller is responsible for a
// well-formed sequence (a Key before each member value, balanced Begin/End).
class Writer {
 public:
  // escape_html false leaves "<", ">" and "&" as they are (the log's form).
  explicit Writer(bool escape_html = true) : escape_html_(escape_html) {}

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  void Key(std::string_view k);
  void String(std::string_view s);
  void Int(int64_t v);
  void Uint(uint64_t v);
  void Bool(bool v);
  void Null();
  // Writes a double the shortest way that reads back exactly, as a JSON
  // number (1, 0.5, 1e+21); NaN and infinities, which JSON can't hold, throw
  // pomly::Error.
  void Double(double v);
  // An already-encoded JSON value, inserted as it is.
  void Raw(std::string_view encoded_json);

  [[nodiscard]] const std::string& str() const { return out_; }
  // Hands out the text and leaves the writer empty, ready for a new value.
  [[nodiscard]] std::string Take();

 private:
  void beforeValue();

  std::string out_;
  bool escape_html_;
  // One entry per open array/object: whether it already holds an element.
  std::vector<bool> has_element_;
  bool after_key_ = false;
};

}  // namespace pomly::json
