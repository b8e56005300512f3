// Splits a command line into words the way a POSIX shell would, without doing
// any expansion: the session command is written by the user as one text and
// run directly as a program with arguments, never through a shell.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pomly::shellwords {

// Error texts of Split; they are shown to the user inside a wrapping message.
inline constexpr std::string_view kUnterminatedSingleQuote = "Unterminated single-quoted string";
inline constexpr std::string_view kUnterminatedDoubleQuote = "Unterminated double-quoted string";
inline constexpr std::string_view kUnterminatedEscape = "Unterminated backslash-escape";

// Returns the words of text. Blanks, tabs and newlines separate words; text in
// single quotes is literal; inside double quotes a backslash escapes only
// '"', '\', '$', '`' and a newline and is kept before any other character;
// outside quotes a backslash escapes the next character; a backslash before a
// newline removes both. Quotes make a word even when empty (''), so the result
// may hold empty words. No variables, globs or other expansions are done.
// Throws pomly::Error (Code::kInvalid) with one of the three texts above when
// a quote or an escape is left open at the end of text.
[[nodiscard]] std::vector<std::string> Split(std::string_view text);

}  // namespace pomly::shellwords
