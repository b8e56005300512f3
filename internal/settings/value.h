// One setting's value and the conversions a reader asks of it. A value comes
// from the settings file (any YAML node) or from the program (text, integer,
// boolean, duration); it can be read as text, integer or boolean whatever its
// own kind, with loose rules so that a hand-edited file still works.
#pragma once

#include <yaml-cpp/yaml.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace pomly::settings {

class Value {
 public:
  enum class Kind { kNull, kBool, kInt, kFloat, kText, kDuration, kComplex };

  // No value: a key holding it counts as unset.
  Value() = default;
  Value(bool v) : data_(v) {}                      // NOLINT(runtime/explicit)
  Value(int v) : data_(int64_t{v}) {}              // NOLINT(runtime/explicit)
  Value(int64_t v) : data_(v) {}                   // NOLINT(runtime/explicit)
  Value(double v) : data_(v) {}                    // NOLINT(runtime/explicit)
  Value(std::string v) : data_(std::move(v)) {}    // NOLINT(runtime/explicit)
  Value(const char* v) : data_(std::string(v)) {}  // NOLINT(runtime/explicit)
  template <typename Rep, typename Period>
  Value(std::chrono::duration<Rep, Period> v)  // NOLINT(runtime/explicit)
      : data_(std::chrono::duration_cast<std::chrono::nanoseconds>(v)) {}

  // The value of a node read from a YAML document. Plain scalars are typed by
  // their text (true, 42, 0x2a, 2.5, ~); quoted or "!!str" scalars stay texts;
  // sequences and mappings are kept whole as complex values.
  [[nodiscard]] static Value FromNode(const YAML::Node& node);

  [[nodiscard]] Kind kind() const;
  [[nodiscard]] bool is_null() const { return kind() == Kind::kNull; }

  // As text: a text as it is; an integer in decimal; a float in the shortest
  // decimal form that reads back the same, without exponent ("25.5", "2");
  // a boolean as "true"/"false"; a duration in its compact text ("25m",
  // "1h30m"). Null and complex values give "".
  [[nodiscard]] std::string AsText() const;

  // As integer: a float truncated toward zero (saturating); a text parsed as
  // a whole decimal integer with optional sign, or with a 0x, 0o or 0b prefix;
  // true is 1 and false 0; a duration is its nanosecond count. Anything else,
  // including a text that isn't such an integer, is 0.
  [[nodiscard]] int64_t AsInt() const;

  // As boolean: "1", "t", "T", "TRUE", "true", "True" are true and "0", "f",
  // "F", "FALSE", "false", "False" false; a number is true when not zero.
  // Anything else is false.
  [[nodiscard]] bool AsBool() const;

  // The value as it is written in a YAML file: texts bare when a reader would
  // take them back as the same text, otherwise double-quoted ("" for an empty
  // text); complex values in flow style.
  [[nodiscard]] std::string ToYaml() const;

  friend bool operator==(const Value& a, const Value& b);

 private:
  std::variant<std::monostate, bool, int64_t, double, std::string, std::chrono::nanoseconds,
               YAML::Node>
      data_;
};

// Reads a whole text as an integer the way AsInt does: optional sign, then
// decimal digits or a 0x / 0o / 0b prefixed number. Fails (false) on anything
// else, including overflow.
[[nodiscard]] bool ParseInteger(std::string_view text, int64_t* out);

// A text written as a YAML scalar: bare when that reads back as the same text,
// double-quoted with escapes otherwise.
[[nodiscard]] std::string QuoteText(std::string_view text);

}  // namespace pomly::settings
