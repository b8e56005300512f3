// Typed command-line flags and the reading of them. A flag is written with one
// or two dashes for any of its names (-work, --work); text and number flags
// take their value from the next argument or after "=", switches are set by
// their name alone or given a boolean after "=" (--strict=false). Reading stops
// at the first positional argument or at "--".
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pomly::cli {

enum class FlagType {
  kText,    // any text
  kSwitch,  // a boolean, true when given
  kNumber,  // an unsigned integer: decimal, 0x / 0o / 0b prefixes, or octal with a leading 0
};

struct Flag {
  FlagType type = FlagType::kText;
  std::string name;
  std::vector<std::string> aliases;
  std::string usage;                        // help text; may span lines
  std::optional<std::string> default_text;  // text flags; none when nullopt
  bool default_switch = false;
  uint64_t default_number = 0;
  bool show_default = true;  // whether command help shows " (default: ...)"
  // What shell completion offers for the value of a text or number flag: the
  // names value_names gives (none when it is empty), and file names as well
  // when value_files is set.
  std::function<std::vector<std::string>()> value_names;
  bool value_files = false;

  // The name, then the aliases.
  [[nodiscard]] std::vector<std::string> Names() const;
  [[nodiscard]] bool HasName(std::string_view n) const;
};

[[nodiscard]] Flag TextFlag(std::string name, std::vector<std::string> aliases, std::string usage,
                            std::optional<std::string> default_value = std::nullopt);
[[nodiscard]] Flag SwitchFlag(std::string name, std::vector<std::string> aliases,
                              std::string usage);
[[nodiscard]] Flag NumberFlag(std::string name, std::vector<std::string> aliases, std::string usage,
                              uint64_t default_value = 0);

// The value of one flag after reading: its default unless given (set).
struct FlagValue {
  std::string text;
  bool on = false;
  uint64_t number = 0;
  bool set = false;
};

// The outcome of reading flags from the front of an argument list.
struct ParsedFlags {
  std::vector<FlagValue> values;     // one per flag, in the order of the flag list
  std::vector<std::string> args;     // what follows the flags (after a "--", without it)
  std::optional<std::string> error;  // the parser's message for a malformed line
  // The flag (its index in the flag list) that ended args without the value
  // it takes; error then says that it needs an argument.
  std::optional<size_t> missing_value;
};

// Reads flags from the front of args. Never throws: on a malformed argument
// the message is in error ("flag provided but not defined: -x", "flag needs an
// argument: -x", "invalid value \"v\" for flag -x: parse error", "invalid
// boolean value \"v\" for -x: parse error", "bad flag syntax: ---x"), values
// hold what was read before it and args what followed the bad argument.
[[nodiscard]] ParsedFlags ParseFlags(const std::vector<Flag>& flags,
                                     const std::vector<std::string>& args);

// Reads an unsigned number as flags do. nullopt with why = "parse error" or
// "value out of range" when it is not one.
[[nodiscard]] std::optional<uint64_t> ParseNumber(std::string_view text, std::string* why);

// The text as a double-quoted literal with escapes for quotes, backslashes,
// control and non-printable characters and invalid UTF-8 bytes (used by %q).
[[nodiscard]] std::string Quote(std::string_view text);

}  // namespace pomly::cli
