// Small text helpers that several layers share: trimming white space and
// decoding UTF-8, each with one definition of what counts.
#pragma once

#include <cstddef>
#include <string_view>

namespace pomly::text {

// The ASCII white space that surrounds typed answers, settings values and
// header fields: blank, tab, line feed, carriage return, vertical tab, form feed.
inline constexpr std::string_view kSpace = " \t\n\r\v\f";

// s without leading and trailing bytes of set (a view into s). Callers with
// a set of their own name it (HTTP's optional white space is " \t").
[[nodiscard]] std::string_view Trim(std::string_view s, std::string_view set);

// Trim(s, kSpace).
[[nodiscard]] std::string_view TrimSpace(std::string_view s);

// s without leading and trailing white space as Unicode defines it, in UTF-8:
// kSpace and U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000 (a view into s). For a name typed on the command line: one
// with a no-break space around it is still the name.
[[nodiscard]] std::string_view TrimUnicodeSpace(std::string_view s);

// One decoded UTF-8 sequence.
struct Rune {
  char32_t code = 0;  // the code point; meaningless when size is 0
  size_t size = 0;    // bytes taken, 0 when the bytes at the start are not valid UTF-8
};

// Decodes the UTF-8 sequence at the start of s (which must not be empty). A
// byte below 0x80 is itself. Overlong forms, surrogates, code points above
// U+10FFFF and truncated sequences are invalid: size 0.
[[nodiscard]] Rune DecodeUtf8(std::string_view s);

}  // namespace pomly::text
