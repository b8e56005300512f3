/*
 * Defines the typed flags, parses them from a list of words and formats values for error messages.
 * ParseFlags fills one value slot per flag, at the same index as the flag, first with the default
 * and then with what the line gives. It stops at the first positional argument or error and hands
 * back the words not consumed. Errors are returned in the result, not thrown, and quote the
 * offending value through Quote.
 */
#include "internal/cli/flag.h"

#include <fmt/format.h>
#include <utf8proc.h>

#include <algorithm>
#include <limits>

namespace pomly::cli {
namespace {

constexpr std::string_view kParseError = "parse error";
constexpr std::string_view kRangeError = "value out of range";

// Boolean texts accepted after "=" by switches.
std::optional<bool> parseBool(std::string_view s) {
  static constexpr std::string_view kTrue[] = {"1", "t", "T", "TRUE", "true", "True"};
  static constexpr std::string_view kFalse[] = {"0", "f", "F", "FALSE", "false", "False"};
  if (std::find(std::begin(kTrue), std::end(kTrue), s) != std::end(kTrue)) return true;
  if (std::find(std::begin(kFalse), std::end(kFalse), s) != std::end(kFalse)) return false;
  return std::nullopt;
}

// 99 is above every base in use, so the caller's digit-below-base test also rejects characters
// that are no digits at all.
int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// Only the ordinary space passes among the separators; other spaces, controls, format characters,
// surrogates, private-use and unassigned code points are escaped by Quote.
bool isPrintable(utf8proc_int32_t cp) {
  if (cp == ' ') return true;
  switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
    case UTF8PROC_CATEGORY_CN:
      return false;
    default:
      return true;
  }
}

// Writes index only on a match. When two flags share a name, the first one wins.
const Flag* findFlag(const std::vector<Flag>& flags, std::string_view name, size_t* index) {
  for (size_t i = 0; i < flags.size(); ++i) {
    if (flags[i].HasName(name)) {
      *index = i;
      return &flags[i];
    }
  }
  return nullptr;
}

}  // namespace

// The main name comes first, then the aliases in their given order; completion prints them in this
// order.
std::vector<std::string> Flag::Names() const {
  std::vector<std::string> names{name};
  names.insert(names.end(), aliases.begin(), aliases.end());
  return names;
}

bool Flag::HasName(std::string_view n) const {
  return name == n || std::find(aliases.begin(), aliases.end(), n) != aliases.end();
}

Flag TextFlag(std::string name, std::vector<std::string> aliases, std::string usage,
              std::optional<std::string> default_value) {
  Flag f;
  f.type = FlagType::kText;
  f.name = std::move(name);
  f.aliases = std::move(aliases);
  f.usage = std::move(usage);
  // Stays optional, so a flag without a default differs from one whose default is empty, although
  // ParseFlags gives both an empty text.
  f.default_text = std::move(default_value);
  return f;
}

Flag SwitchFlag(std::string name, std::vector<std::string> aliases, std::string usage) {
  Flag f;
  f.type = FlagType::kSwitch;
  f.name = std::move(name);
  f.aliases = std::move(aliases);
  f.usage = std::move(usage);
  return f;
}

Flag NumberFlag(std::string name, std::vector<std::string> aliases, std::string usage,
                uint64_t default_value) {
  Flag f;
  f.type = FlagType::kNumber;
  f.name = std::move(name);
  f.aliases = std::move(aliases);
  f.usage = std::move(usage);
  f.default_number = default_value;
  return f;
}

// Accepts decimal, a leading 0 for octal, and the prefixes 0x, 0o and 0b in either case. On
// failure why holds the reason; on success it is cleared. Signs and spaces are not digits and give
// a parse error.
std::optional<uint64_t> ParseNumber(std::string_view s, std::string* why) {
  *why = kParseError;
  if (s.empty()) return std::nullopt;
  unsigned base = 10;
  if (s[0] == '0') {
    // Setting bit 0x20 lowers the letter. A prefix needs a digit after it: "0x" alone is read as
    // octal and fails on the "x".
    char prefix = s.size() >= 3 ? static_cast<char>(s[1] | 0x20) : '\0';
    if (prefix == 'x' || prefix == 'o' || prefix == 'b') {
      base = prefix == 'x' ? 16 : prefix == 'o' ? 8 : 2;
      s.remove_prefix(2);
    } else {
      base = 8;  // a leading zero means octal; "0" alone is zero
      s.remove_prefix(1);
    }
  }
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  // The smallest n whose product with base no longer fits; for base 10 it is 1844674407370955162.
  const uint64_t cutoff = kMax / base + 1;
  uint64_t n = 0;
  // Digits are taken left to right, so an overflow is reported even when a bad
  // character follows it.
  for (char c : s) {
    int d = digitValue(c);
    if (d >= static_cast<int>(base)) return std::nullopt;
    if (n >= cutoff) {
      *why = kRangeError;
      return std::nullopt;
    }
    n *= base;
    uint64_t next = n + static_cast<uint64_t>(d);
    // The product may fit while the added digit does not: 18446744073709551610 plus 6 wraps to 0,
    // which is less than n.
    if (next < n) {
      *why = kRangeError;
      return std::nullopt;
    }
    n = next;
  }
  why->clear();
  return n;
}

std::string Quote(std::string_view text) {
  std::string out = "\"";
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  const auto size = static_cast<utf8proc_ssize_t>(text.size());
  for (utf8proc_ssize_t i = 0; i < size;) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(bytes + i, size - i, &cp);
    // A byte that starts no valid UTF-8 sequence is escaped alone and skipped, so the loop moves
    // on and the following bytes are still decoded.
    if (n <= 0) {
      out += fmt::format("\\x{:02x}", bytes[i]);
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
      case '\a':
        out += "\\a";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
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
      case '\v':
        out += "\\v";
        break;
      default:
        if (isPrintable(cp)) {
          out.append(text.substr(static_cast<size_t>(i), static_cast<size_t>(n)));
        } else if (cp < 0x80) {
          out += fmt::format("\\x{:02x}", cp);
        } else if (cp < 0x10000) {
          out += fmt::format("\\u{:04x}", cp);
        } else {
          out += fmt::format("\\U{:08x}", cp);
        }
    }
    i += n;
  }
  out += '"';
  return out;
}

ParsedFlags ParseFlags(const std::vector<Flag>& flags, const std::vector<std::string>& args) {
  ParsedFlags result;
  result.values.resize(flags.size());
  for (size_t i = 0; i < flags.size(); ++i) {
    result.values[i].text = flags[i].default_text.value_or("");
    result.values[i].on = flags[i].default_switch;
    result.values[i].number = flags[i].default_number;
  }

  size_t pos = 0;
  // The leftover arguments start at pos, which has already moved past the offending flag and any
  // value taken for it. Slots filled earlier keep their values.
  auto fail = [&](std::string message) {
    result.error = std::move(message);
    result.args.assign(args.begin() + static_cast<std::ptrdiff_t>(pos), args.end());
    return result;
  };

  while (pos < args.size()) {
    const std::string& arg = args[pos];
    if (arg.size() < 2 || arg[0] != '-') break;  // a positional argument ("-" included)
    size_t dashes = 1;
    if (arg[1] == '-') {
      dashes = 2;
      if (arg.size() == 2) {  // "--" ends the flags and is dropped
        ++pos;
        break;
      }
    }
    std::string_view name = std::string_view(arg).substr(dashes);
    ++pos;
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return fail(fmt::format("bad flag syntax: {}", arg));
    }
    std::optional<std::string> value;
    // Splits at the first "=", so "--tag=a=b" gives "a=b", and "--tag=" gives an empty value
    // rather than a missing one.
    if (size_t eq = name.find('=', 1); eq != std::string_view::npos) {
      value = std::string(name.substr(eq + 1));
      name = name.substr(0, eq);
    }
    size_t index = 0;
    const Flag* flag = findFlag(flags, name, &index);
    if (flag == nullptr) return fail(fmt::format("flag provided but not defined: -{}", name));
    FlagValue& slot = result.values[index];

    if (flag->type == FlagType::kSwitch) {
      // A switch takes a value only after "="; in "--strict false" the second word is a positional
      // argument.
      if (value) {
        std::optional<bool> b = parseBool(*value);
        if (!b) {
          return fail(fmt::format("invalid boolean value {} for -{}: {}", Quote(*value), name,
                                  kParseError));
        }
        slot.on = *b;
      } else {
        slot.on = true;
      }
      slot.set = true;
      continue;
    }

    if (!value) {
      if (pos >= args.size()) {
        // Set only when the words run out right after a flag that needs a value; FlagOfValue
        // depends on this to find the flag being completed.
        result.missing_value = index;
        return fail(fmt::format("flag needs an argument: -{}", name));
      }
      value = args[pos++];  // the next argument, whatever it looks like
    }
    if (flag->type == FlagType::kNumber) {
      std::string why;
      std::optional<uint64_t> n = ParseNumber(*value, &why);
      if (!n) {
        return fail(fmt::format("invalid value {} for flag -{}: {}", Quote(*value), name, why));
      }
      slot.number = *n;
    } else {
      slot.text = *value;
    }
    // Reached only once the value has been accepted. A repeated flag overwrites its slot, so the
    // last value stands.
    slot.set = true;
  }
  result.args.assign(args.begin() + static_cast<std::ptrdiff_t>(pos), args.end());
  return result;
}

}  // namespace pomly::cli
