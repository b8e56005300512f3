/*
 * Turns instants into key texts and puts a record's key, made printable, in front of its error.
 */
#include "store/keys.h"

#include <fmt/format.h>

namespace pomly::store {

std::string KeyText(const timeutil::Instant& t) { return timeutil::FormatRFC3339Nano(t); }

std::string RangeBoundText(const timeutil::Instant& t) { return timeutil::FormatRFC3339(t); }

Error RecordError(std::string_view key, const Error& cause) {
  std::string shown;
  for (const char c : key) {
    const auto b = static_cast<unsigned char>(c);
    // A backslash becomes \x5c, so it can't be mistaken for the start of an escape.
    if (b >= 0x20 && b < 0x7f && b != '\\') {
      shown += c;
    } else {
      shown += fmt::format("\\x{:02x}", b);
    }
  }
  return cause.Wrap("record " + shown);
}

}  // namespace pomly::store
