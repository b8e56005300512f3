/*
 * Trims white space by returning narrower views of the input, and decodes single UTF-8 sequences.
 * The Unicode trim peels one listed space at a time off each end until the helpers return 0.
 */
#include "internal/text/text.h"

#include <array>

namespace pomly::text {
namespace {

// The white space of TrimUnicodeSpace, each in UTF-8.
constexpr std::array<std::string_view, 25> kUnicodeSpaces = {
    " ",
    "\t",
    "\n",
    "\v",
    "\f",
    "\r",
    "\xc2\x85",
    "\xc2\xa0",
    "\xe1\x9a\x80",
    "\xe2\x80\x80",
    "\xe2\x80\x81",
    "\xe2\x80\x82",
    "\xe2\x80\x83",
    "\xe2\x80\x84",
    "\xe2\x80\x85",
    "\xe2\x80\x86",
    "\xe2\x80\x87",
    "\xe2\x80\x88",
    "\xe2\x80\x89",
    "\xe2\x80\x8a",
    "\xe2\x80\xa8",
    "\xe2\x80\xa9",
    "\xe2\x80\xaf",
    "\xe2\x81\x9f",
    "\xe3\x80\x80",
};

size_t unicodeSpaceAtStart(std::string_view s) {
  for (std::string_view sp : kUnicodeSpaces) {
    if (s.starts_with(sp)) return sp.size();
  }
  return 0;
}

size_t unicodeSpaceAtEnd(std::string_view s) {
  for (std::string_view sp : kUnicodeSpaces) {
    if (s.ends_with(sp)) return sp.size();
  }
  return 0;
}

}  // namespace

std::string_view Trim(std::string_view s, std::string_view set) {
  const size_t first = s.find_first_not_of(set);
  if (first == std::string_view::npos) return {};
  // Some byte outside set exists here, so the second search can't fail. For "  25 \n", first is 2
  // and the last kept index 3, giving length 2.
  return s.substr(first, s.find_last_not_of(set) - first + 1);
}

std::string_view TrimSpace(std::string_view s) { return Trim(s, kSpace); }

std::string_view TrimUnicodeSpace(std::string_view s) {
  while (size_t n = unicodeSpaceAtStart(s)) s.remove_prefix(n);
  while (size_t n = unicodeSpaceAtEnd(s)) s.remove_suffix(n);
  return s;
}

Rune DecodeUtf8(std::string_view s) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return {b0, 1};
  size_t len;
  char32_t code;
  char32_t min;
  // 0xC0 and 0xC1 could only begin overlong forms, and lead bytes above 0xF4 only code points past
  // U+10FFFF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, code = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, code = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, code = b0 & 0x07, min = 0x10000;
  } else {
    return {};
  }
  if (s.size() < len) return {};
  for (size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return {};
    // Each continuation byte adds six bits: C3 A9 starts as 3, then 3 * 64 + 0x29 is 0xE9.
    code = (code << 6) | (b & 0x3F);
  }
  // Catches what the lead byte can't show: E0 80 AF decodes to 0x2F, below the three-byte minimum
  // 0x800.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
  return {code, len};
}

}  // namespace pomly::text
