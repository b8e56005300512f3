// Small, generic helpers for reading JSON records: walk an object's members
// in whatever order they come, skip the ones a reader doesn't know, and read
// typed values where null counts as the empty value. Every failure (bad
// syntax, a value of the wrong type, a number out of range) is thrown as a
// pomly::Error with code kCorrupt and a text naming the member path.
//
// The reader is our own: a single pass over the text that validates as it
// goes and allocates only for the texts it hands back. It keeps the program
// free of a JSON library that would be loaded at every start.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pomly::json {

namespace detail {
// The reading position inside one document.
struct Cursor {
  const char* begin;
  const char* pos;
  const char* end;
  int depth = 0;
};
}  // namespace detail

// One value inside a document being read. It can be read once; a callback
// that doesn't read it leaves it to be skipped. Texts read from it are copied
// out, so nothing handed back refers to the document.
class Value {
 public:
  explicit Value(detail::Cursor& cursor) : cursor_(&cursor) {}
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;

  // For the reading functions below: the document position, which is the
  // start of this value until it is read.
  [[nodiscard]] detail::Cursor& cursor() { return *cursor_; }
  [[nodiscard]] bool consumed() const { return consumed_; }
  void set_consumed() { consumed_ = true; }

 private:
  detail::Cursor* cursor_;
  bool consumed_ = false;
};

using MemberFn = std::function<void(std::string_view key, Value& value)>;
using ElementFn = std::function<void(Value& value)>;

// Parses text, which must hold one JSON object (null reads as an empty
// object) and nothing after it, and calls fn with each member's unescaped key
// and value in document order. A repeated key is seen twice, so the last one
// wins for a reader that stores what it sees. Errors thrown by fn come out
// prefixed with the member's key. May be nested: fn may call ParseObject again.
void ParseObject(std::string_view text, const MemberFn& fn);

// Parses text, which must hold one JSON array (null reads as an empty one)
// and nothing after it, and calls fn with each element in document order.
// Errors thrown by fn, and syntax errors inside an element, come out
// prefixed with "element N" (counted from 0).
void ParseArray(std::string_view text, const ElementFn& fn);

// Calls fn for each member of the object v; null gives no calls, any other
// non-object is an error.
void ForEachMember(Value& v, const MemberFn& fn);
// Calls fn for each element of the array v; null gives no calls.
void ForEachElement(Value& v, const ElementFn& fn);

// True (and the value consumed) when v is null.
[[nodiscard]] bool IsNull(Value& v);

// Typed reads; null gives "", 0, false. Anything else of the wrong type, or a
// number that doesn't fit (a fraction for an integer), is an error.
[[nodiscard]] std::string GetString(Value& v);
[[nodiscard]] int64_t GetInt(Value& v);
[[nodiscard]] uint64_t GetUint(Value& v);
[[nodiscard]] double GetDouble(Value& v);
[[nodiscard]] bool GetBool(Value& v);
// An array of texts; null gives no list (nullopt), [] an empty one.
[[nodiscard]] std::optional<std::vector<std::string>> GetStringList(Value& v);
// The encoded text of v as it stands in the document (an object or array
// whole, a scalar without surrounding blanks).
[[nodiscard]] std::string GetRaw(Value& v);

}  // namespace pomly::json
