// Attribute values of log records and the JSON each kind becomes: texts as
// strings, integers and booleans as themselves, instants as RFC 3339 text with
// up to nine fraction digits, durations as integer nanoseconds, errors as their
// text, groups (a value's log form) as nested objects, and anything else as
// JSON its owner has already encoded.
#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "internal/timeutil/instant.h"

namespace pomly::json {
class Writer;
}

namespace pomly::log {

struct Attr;

class Value {
 public:
  Value(std::string text) : v_(std::move(text)) {}
  Value(std::string_view text) : v_(std::string(text)) {}
  Value(const char* text) : v_(std::string(text)) {}
  template <std::integral T>
  Value(T n) {
    if constexpr (std::same_as<T, bool>) {
      v_ = n;
    } else if constexpr (std::is_signed_v<T>) {
      v_ = static_cast<int64_t>(n);
    } else {
      v_ = static_cast<uint64_t>(n);
    }
  }
  template <std::floating_point T>
  Value(T x) : v_(static_cast<double>(x)) {}
  Value(const timeutil::Instant& t) : v_(t) {}
  template <typename Rep, typename Period>
  Value(std::chrono::duration<Rep, Period> d)
      : v_(std::chrono::duration_cast<timeutil::Duration>(d)) {}
  // An error is logged as its text.
  Value(const std::exception& err) : v_(std::string(err.what())) {}

  // A value's log form: a nested object of named values, written in this order.
  [[nodiscard]] static Value Group(std::vector<Attr> attrs);
  // JSON the caller has encoded (a stored record, a list), inserted as it is.
  // Encode it without HTML escaping, as the rest of the record is.
  [[nodiscard]] static Value Json(std::string encoded);

  // Appends this value to w as one JSON value. NaN and infinite doubles, which
  // JSON numbers can't hold, are written as the texts "NaN", "+Inf" and "-Inf".
  void AppendTo(json::Writer& w) const;

 private:
  struct Raw {
    std::string encoded;
  };
  Value() = default;

  std::variant<std::string, int64_t, uint64_t, bool, double, timeutil::Instant, timeutil::Duration,
               Raw, std::vector<Attr>>
      v_;
};

// One named value of a record: {"session_key", start}.
struct Attr {
  std::string key;
  Value value;
};

}  // namespace pomly::log
