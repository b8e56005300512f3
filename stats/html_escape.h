// Escaping text for HTML attribute values, so that the statistics page can
// carry any text (tags with quotes, "<" or "&", whole JSON documents) in its
// attributes and the browser reads back exactly that text.
#pragma once

#include <string>
#include <string_view>

namespace pomly::stats {

// Appends text to out escaped for an attribute value in double or single
// quotes: "&", "<", ">", '"', "'" and "+" become the character references
// "&amp;", "&lt;", "&gt;", "&#34;", "&#39;" and "&#43;", and a NUL byte, which
// browsers would replace anyway, becomes U+FFFD. Every other byte is copied, so
// valid UTF-8 stays valid. ("+" is escaped so that no attribute holds a text
// that a UTF-7 reader could decode as markup.)
void AppendAttributeEscaped(std::string& out, std::string_view text);

// The same, as a new string.
[[nodiscard]] std::string EscapeAttribute(std::string_view text);

}  // namespace pomly::stats
