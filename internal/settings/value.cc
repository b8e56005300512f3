/*
 * Holds one setting as a typed variant, filled from YAML or by the program, and converts it to
 * text, integer, boolean or YAML. FromNode sends plain scalars to resolvePlain, which tries
 * booleans, integers and floats before settling for text; quoted scalars stay texts. On the way
 * out, ToYaml passes texts through QuoteText. The two directions depend on each other: needsQuotes
 * asks resolvePlain whether a bare text would come back as another kind, so changing what is
 * recognised also changes what gets quoted.
 */
#include "internal/settings/value.h"

#include <fmt/format.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "internal/settings/duration_text.h"
#include "internal/text/text.h"

namespace pomly::settings {
namespace {

using std::chrono::nanoseconds;

// Reads digits of base into *out; false on an empty run, a bad digit or overflow.
bool parseDigits(std::string_view digits, int base, uint64_t* out) {
  if (digits.empty()) return false;
  // from_chars stops at the first character that isn't a digit of base and still reports success:
  // "102" in base 2 reads 2 and leaves ptr on the last '2'. Comparing ptr with the end turns that
  // into a failure.
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), *out, base);
  return ec == std::errc() && ptr == digits.data() + digits.size();
}

// The number of decimal digits at the start of s.
size_t digitRun(std::string_view s) {
  size_t n = 0;
  while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
  return n;
}

// Whether s is a float of the core schema: [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
// Matched by hand: compiling that pattern as a std::regex costs more than the
// rest of reading a settings file.
bool isPlainFloat(std::string_view s) {
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  const size_t whole = digitRun(s);
  s.remove_prefix(whole);
  if (!s.empty() && s[0] == '.') {
    s.remove_prefix(1);
    const size_t fraction = digitRun(s);
    // "." alone, or a sign and ".", has no digits on either side.
    if (whole == 0 && fraction == 0) return false;
    s.remove_prefix(fraction);
  } else if (whole == 0) {
    return false;
  }
  if (!s.empty() && (s[0] == 'e' || s[0] == 'E')) {
    s.remove_prefix(1);
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
    const size_t exponent = digitRun(s);
    if (exponent == 0) return false;
    s.remove_prefix(exponent);
  }
  // Each step strips what it matched, so anything left means no match: "1.5." still holds "."
  // here.
  return s.empty();
}

// The typed value of a plain (unquoted, untagged) scalar, as a YAML 1.2 core
// schema reader would take it.
Value resolvePlain(const std::string& s) {
  if (s == "true" || s == "True" || s == "TRUE") return Value(true);
  if (s == "false" || s == "False" || s == "FALSE") return Value(false);
  int64_t i = 0;
  // Integers must come before floats, because isPlainFloat also matches "42". An integer too large
  // for int64_t fails here and becomes a float: 99999999999999999999 is read as 1e20.
  if (ParseInteger(s, &i)) return Value(i);
  if (s == ".inf" || s == ".Inf" || s == ".INF" || s == "+.inf" || s == "+.Inf" || s == "+.INF") {
    return Value(std::numeric_limits<double>::infinity());
  }
  if (s == "-.inf" || s == "-.Inf" || s == "-.INF") {
    return Value(-std::numeric_limits<double>::infinity());
  }
  if (s == ".nan" || s == ".NaN" || s == ".NAN") {
    return Value(std::numeric_limits<double>::quiet_NaN());
  }
  if (isPlainFloat(s)) {
    double d = 0;
    // from_chars doesn't accept a leading '+', so it is skipped. s[0] exists because isPlainFloat
    // requires a digit.
    auto [ptr, ec] = std::from_chars(s.data() + (s[0] == '+' ? 1 : 0), s.data() + s.size(), d);
    if (ptr == s.data() + s.size() && (ec == std::errc() || ec == std::errc::result_out_of_range)) {
      return Value(d);
    }
  }
  return Value(s);
}

// The shortest digits that read back as d, written without an exponent
// ("1e300" gives a 1 and 300 zeros, not the binary value's exact digits).
std::string floatText(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "+Inf" : "-Inf";
  char buf[64];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof(buf), d, std::chars_format::scientific);
  if (ec != std::errc()) return fmt::format("{}", d);
  const std::string_view sci(buf, static_cast<size_t>(ptr - buf));  // "-1.25e+02"
  const size_t e = sci.find('e');
  std::string_view mantissa = sci.substr(0, e);
  const int exponent = std::stoi(std::string(sci.substr(e + 1)));
  std::string out;
  if (mantissa.front() == '-') {
    out = "-";
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits += c;
  }
  // The decimal point goes after 1 + exponent digits.
  const int point = 1 + exponent;
  // The point falls before all digits: 1.5e-7 has digits "15" and point -6, giving "0.", six zeros
  // and "15".
  if (point <= 0) {
    out += "0." + std::string(static_cast<size_t>(-point), '0') + digits;
  } else if (static_cast<size_t>(point) >= digits.size()) {
    // 1e3 has the digit "1" and point 4, so three zeros follow. 2.0 has point 1 and gets none,
    // giving "2" without a fraction.
    out += digits + std::string(static_cast<size_t>(point) - digits.size(), '0');
  } else {
    // 123.456 arrives as 1.23456e+02, so point 3 splits "123456" into "123" and "456".
    out += digits.substr(0, static_cast<size_t>(point)) + "." +
           digits.substr(static_cast<size_t>(point));
  }
  return out;
}

// Out-of-range values are handled before the cast because casting a double that doesn't fit
// int64_t is undefined. NaN needs its own test, since it fails both comparisons.
int64_t truncateFloat(double d) {
  if (std::isnan(d)) return 0;
  // A double can't hold 2^63 - 1; the literal rounds to 2^63, the first value that no longer fits,
  // hence >=.
  if (d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

// True for the texts a YAML 1.1 reader takes as booleans; quoting them keeps
// older readers from turning "off" or "yes" into a switch.
bool isYaml11Bool(std::string_view s) {
  static constexpr std::string_view kWords[] = {"y",  "Y",   "yes", "Yes", "YES", "n",
                                                "N",  "no",  "No",  "NO",  "on",  "On",
                                                "ON", "off", "Off", "OFF"};
  for (std::string_view w : kWords) {
    if (s == w) return true;
  }
  return false;
}

bool isNullWord(std::string_view s) {
  return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL";
}

// Characters that can't stand in a bare scalar: controls, line and paragraph
// separators, the byte-order mark and anything that isn't valid UTF-8.
bool hasUnsafeCharacter(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const text::Rune r = text::DecodeUtf8(s.substr(i));
    const char32_t cp = r.code;
    const size_t len = r.size;
    // Size zero marks bytes that don't decode. Returning here also keeps the loop from standing
    // still, since i advances by len.
    if (len == 0) return true;
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 ||
        cp == 0xFEFF) {
      return true;
    }
    i += len;
  }
  return false;
}

// Extra quotes leave a text unchanged, while a missing pair could change its kind or break the
// document, so any one test is enough to quote. Empty text comes first because later tests use
// s[0], front() and back().
bool needsQuotes(std::string_view s) {
  if (s.empty()) return true;
  const std::string text(s);
  // Null words need their own check: resolvePlain returns them as texts, because FromNode deals
  // with nulls before calling it.
  if (isNullWord(s) || isYaml11Bool(s)) return true;
  if (resolvePlain(text).kind() != Value::Kind::kText) return true;
  // Texts that other readers could take for numbers (1_000, 0755, 1:30).
  const bool starts_numeric = std::isdigit(static_cast<unsigned char>(s[0])) ||
                              (s.size() > 1 && (s[0] == '+' || s[0] == '-' || s[0] == '.') &&
                               std::isdigit(static_cast<unsigned char>(s[1])));
  // Every character must be in the set: "30m" stays bare because of its 'm', while "1:30" and
  // "2024-01-02" are quoted.
  if (starts_numeric && s.find_first_not_of("0123456789+-._:eEoxXbB") == std::string_view::npos) {
    return true;
  }
  static constexpr std::string_view kIndicators = "-?:,[]{}#&*!|>'\"%@`";
  // These count only in first place: "it's" stays bare, "'quoted'" doesn't.
  if (kIndicators.find(s.front()) != std::string_view::npos) return true;
  if (s.front() == ' ' || s.back() == ' ' || s.back() == ':') return true;
  if (s.find(": ") != std::string_view::npos || s.find(" #") != std::string_view::npos) {
    return true;
  }
  return hasUnsafeCharacter(s);
}

// Must escape whatever hasUnsafeCharacter rejects; a character rejected there but copied here
// would stand raw inside the quotes.
std::string doubleQuoted(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    const text::Rune r = text::DecodeUtf8(s.substr(i));
    const char32_t cp = r.code;
    const size_t len = r.size;
    if (len == 0) {
      // Not UTF-8: YAML texts can't hold the byte, so keep it as its code point.
      out += fmt::format("\\x{:02X}", static_cast<unsigned char>(s[i]));
      ++i;
      continue;
    }
    switch (cp) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case 0:
        out += "\\0";
        break;
      default:
        if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F)) {
          out += fmt::format("\\x{:02X}", static_cast<unsigned>(cp));
        } else if (cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF) {
          out += fmt::format("\\u{:04X}", static_cast<unsigned>(cp));
        } else {
          out.append(s.substr(i, len));
        }
    }
    i += len;
  }
  out += "\"";
  return out;
}

}  // namespace

// Reads the magnitude as unsigned and applies the sign last, so -2^63 is accepted although 2^63
// doesn't fit. *out is written only on success.
bool ParseInteger(std::string_view text, int64_t* out) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  // A prefix needs something after it: "0x" keeps base 10 and then fails on the 'x'. A leading
  // zero alone selects no base, so "010" is ten.
  if (text.size() > 2 && text[0] == '0') {
    switch (text[1]) {
      case 'x':
      case 'X':
        base = 16;
        break;
      case 'o':
      case 'O':
        base = 8;
        break;
      case 'b':
      case 'B':
        base = 2;
        break;
      default:
        break;
    }
    if (base != 10) text.remove_prefix(2);
  }
  // from_chars would accept a second sign; digits only from here on.
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  uint64_t magnitude = 0;
  if (!parseDigits(text, base, &magnitude)) return false;
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (negative) {
    // kMax + 1 is 2^63, the magnitude of the smallest int64_t. It is mapped directly because
    // negating it as an int64_t would overflow.
    if (magnitude > kMax + 1) return false;
    *out = magnitude == kMax + 1 ? std::numeric_limits<int64_t>::min()
                                 : -static_cast<int64_t>(magnitude);
  } else {
    if (magnitude > kMax) return false;
    *out = static_cast<int64_t>(magnitude);
  }
  return true;
}

std::string QuoteText(std::string_view text) {
  return needsQuotes(text) ? doubleQuoted(text) : std::string(text);
}

// A missing key and an explicit null both give a null Value. For scalars the tag decides: yaml-cpp
// gives "?" to plain ones and "!" to quoted ones.
Value Value::FromNode(const YAML::Node& node) {
  if (!node.IsDefined() || node.IsNull()) return Value();
  if (!node.IsScalar()) {
    Value v;
    // YAML::Node is a handle to shared data; cloning keeps later edits to the document out of this
    // value.
    v.data_ = YAML::Clone(node);
    return v;
  }
  const std::string& tag = node.Tag();
  const std::string& text = node.Scalar();
  if (tag == "?") return resolvePlain(text);
  constexpr std::string_view kCore = "tag:yaml.org,2002:";
  if (tag.rfind(kCore, 0) == 0) {
    const std::string_view type = std::string_view(tag).substr(kCore.size());
    if (type == "null") return Value();
    if (type == "bool" || type == "int" || type == "float") {
      Value v = resolvePlain(text);
      // Text that doesn't resolve, as in "!!int abc", falls through and stays a text.
      if (v.kind() != Kind::kText) return v;
    }
  }
  // Quoted, "!!str" and every other tag: the text as written.
  return Value(text);
}

// The variant's alternatives must stay in the order of Kind: index 2, int64_t, becomes kInt.
// Adding or moving one means changing both lists.
Value::Kind Value::kind() const { return static_cast<Kind>(data_.index()); }

std::string Value::AsText() const {
  switch (kind()) {
    case Kind::kNull:
      return "";
    case Kind::kBool:
      return std::get<bool>(data_) ? "true" : "false";
    case Kind::kInt:
      return std::to_string(std::get<int64_t>(data_));
    case Kind::kFloat:
      return floatText(std::get<double>(data_));
    case Kind::kText:
      return std::get<std::string>(data_);
    case Kind::kDuration:
      return DurationText(std::get<nanoseconds>(data_));
    case Kind::kComplex:
      return "";
  }
  return "";
}

// Texts go through ParseInteger, not resolvePlain, so a quoted "4.0" gives 0 while a bare 4.0 is a
// float and gives 4.
int64_t Value::AsInt() const {
  switch (kind()) {
    case Kind::kBool:
      return std::get<bool>(data_) ? 1 : 0;
    case Kind::kInt:
      return std::get<int64_t>(data_);
    case Kind::kFloat:
      return truncateFloat(std::get<double>(data_));
    case Kind::kText: {
      int64_t v = 0;
      return ParseInteger(std::get<std::string>(data_), &v) ? v : 0;
    }
    case Kind::kDuration:
      return std::get<nanoseconds>(data_).count();
    case Kind::kNull:
    case Kind::kComplex:
      return 0;
  }
  return 0;
}

// Floats are compared without truncation, so 0.5 is true though AsInt gives 0. Texts are matched
// as words, not numbers: the text "12" is false, the integer 12 true.
bool Value::AsBool() const {
  switch (kind()) {
    case Kind::kBool:
      return std::get<bool>(data_);
    case Kind::kInt:
      return std::get<int64_t>(data_) != 0;
    case Kind::kFloat:
      return std::get<double>(data_) != 0;
    case Kind::kText: {
      const std::string& s = std::get<std::string>(data_);
      return s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True";
    }
    case Kind::kDuration:
      return std::get<nanoseconds>(data_).count() != 0;
    case Kind::kNull:
    case Kind::kComplex:
      return false;
  }
  return false;
}

std::string Value::ToYaml() const {
  switch (kind()) {
    case Kind::kNull:
      return "null";
    case Kind::kBool:
    case Kind::kInt:
      return AsText();
    case Kind::kFloat: {
      const double d = std::get<double>(data_);
      // Not floatText's spelling, because resolvePlain knows ".inf" but would take "+Inf" as a
      // text.
      if (std::isnan(d)) return ".nan";
      if (std::isinf(d)) return d > 0 ? ".inf" : "-.inf";
      std::string s = floatText(d);
      // Keep a fraction so the value reads back as a float, not an integer.
      if (s.find('.') == std::string::npos) s += ".0";
      return s;
    }
    case Kind::kText:
      return QuoteText(std::get<std::string>(data_));
    case Kind::kDuration:
      // A duration is written as text, so it reads back as kText, not kDuration.
      return QuoteText(AsText());
    case Kind::kComplex: {
      YAML::Emitter out;
      out.SetMapFormat(YAML::Flow);
      out.SetSeqFormat(YAML::Flow);
      out << std::get<YAML::Node>(data_);
      return out.c_str();
    }
  }
  return "";
}

// Kinds must match, so the integer 2 and the float 2.0 differ. Complex values compare by emitted
// text because YAML::Node's own == asks whether both are the same node, which separate clones are
// not.
bool operator==(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  if (a.kind() == Value::Kind::kComplex) return a.ToYaml() == b.ToYaml();
  return a.data_ == b.data_;
}

}  // namespace pomly::settings
