#include "internal/json/reader.h"

#include <memory>

#include "internal/errors/error.h"

namespace pomly::json {
namespace {

namespace od = simdjson::ondemand;

[[noreturn]] void fail(simdjson::error_code err) {
  throw Errorf(Code::kCorrupt, "invalid JSON: {}", simdjson::error_message(err));
}

std::string_view typeName(od::json_type t) {
  switch (t) {
    case od::json_type::array:
      return "an array";
    case od::json_type::object:
      return "an object";
    case od::json_type::number:
      return "a number";
    case od::json_type::string:
      return "a string";
    case od::json_type::boolean:
      return "a boolean";
    case od::json_type::null:
      return "null";
  }
  return "an unknown value";
}

// Called after a typed read failed: reports a type mismatch as such, and
// anything else (bad syntax, out-of-range number) as simdjson saw it.
[[noreturn]] void failRead(Value& v, simdjson::error_code err, std::string_view wanted) {
  if (err == simdjson::INCORRECT_TYPE) {
    od::json_type t;
    if (v.type().get(t) == simdjson::SUCCESS) {
      throw Errorf(Code::kCorrupt, "expected {}, found {}", wanted, typeName(t));
    }
  }
  if (err == simdjson::NUMBER_OUT_OF_RANGE || err == simdjson::INCORRECT_TYPE) {
    throw Errorf(Code::kCorrupt, "expected {}: {}", wanted, simdjson::error_message(err));
  }
  fail(err);
}

// Runs fn and prefixes any error it throws with the member or element name.
template <typename Fn>
void withContext(std::string_view what, Fn&& fn) {
  try {
    fn();
  } catch (const Error& e) {
    throw e.Wrap(what);
  }
}

// Parsers are reused per thread (they keep their buffers); a stack of them
// lets a callback parse another text while its own document is open.
struct ParserStack {
  std::vector<std::unique_ptr<od::parser>> parsers;
  size_t depth = 0;
};
thread_local ParserStack t_parsers;

class ParserLease {
 public:
  ParserLease() {
    if (t_parsers.depth == t_parsers.parsers.size()) {
      t_parsers.parsers.push_back(std::make_unique<od::parser>());
    }
    parser_ = t_parsers.parsers[t_parsers.depth++].get();
  }
  ~ParserLease() { --t_parsers.depth; }
  ParserLease(const ParserLease&) = delete;
  ParserLease& operator=(const ParserLease&) = delete;
  od::parser& get() { return *parser_; }

 private:
  od::parser* parser_;
};

void forEachField(od::object obj, const MemberFn& fn) {
  for (auto field_result : obj) {
    od::field field;
    if (auto err = std::move(field_result).get(field)) fail(err);
    std::string_view key;
    if (auto err = field.unescaped_key().get(key)) fail(err);
    // The key's buffer is reused by the next key; keep a copy for messages.
    std::string key_copy(key);
    Value value = field.value();
    withContext(fmt::format("member \"{}\"", key_copy), [&] { fn(key_copy, value); });
  }
}

}  // namespace

void ParseObject(std::string_view text, const MemberFn& fn) {
  ParserLease lease;
  simdjson::padded_string padded(text);
  od::document doc;
  if (auto err = lease.get().iterate(padded).get(doc)) fail(err);
  bool scalar = false;
  if (auto err = doc.is_scalar().get(scalar)) fail(err);
  if (scalar) {
    bool null = false;
    if (auto err = doc.is_null().get(null)) fail(err);
    if (!null) {
      od::json_type t;
      if (auto err = doc.type().get(t)) fail(err);
      throw Errorf(Code::kCorrupt, "expected an object, found {}", typeName(t));
    }
  } else {
    od::object obj;
    if (auto err = doc.get_object().get(obj)) {
      if (err == simdjson::INCORRECT_TYPE) {
        throw Errorf(Code::kCorrupt, "expected an object, found an array");
      }
      fail(err);
    }
    forEachField(obj, fn);
  }
  // At the end of the input the location is out of bounds; anything else
  // means more tokens follow the value.
  if (doc.current_location().error() == simdjson::SUCCESS) {
    throw Errorf(Code::kCorrupt, "invalid JSON: content after the value");
  }
}

void ForEachMember(Value& v, const MemberFn& fn) {
  if (IsNull(v)) return;
  od::object obj;
  if (auto err = v.get_object().get(obj)) failRead(v, err, "an object");
  forEachField(obj, fn);
}

void ForEachElement(Value& v, const ElementFn& fn) {
  if (IsNull(v)) return;
  od::array arr;
  if (auto err = v.get_array().get(arr)) failRead(v, err, "an array");
  size_t index = 0;
  for (auto element_result : arr) {
    Value element;
    if (auto err = std::move(element_result).get(element)) fail(err);
    withContext(fmt::format("element {}", index++), [&] { fn(element); });
  }
}

bool IsNull(Value& v) {
  bool null = false;
  if (auto err = v.is_null().get(null)) fail(err);
  return null;
}

std::string GetString(Value& v) {
  if (IsNull(v)) return {};
  std::string_view s;
  if (auto err = v.get_string().get(s)) failRead(v, err, "a string");
  return std::string(s);
}

int64_t GetInt(Value& v) {
  if (IsNull(v)) return 0;
  int64_t n = 0;
  if (auto err = v.get_int64().get(n)) failRead(v, err, "an integer");
  return n;
}

uint64_t GetUint(Value& v) {
  if (IsNull(v)) return 0;
  uint64_t n = 0;
  if (auto err = v.get_uint64().get(n)) failRead(v, err, "an unsigned integer");
  return n;
}

double GetDouble(Value& v) {
  if (IsNull(v)) return 0;
  double d = 0;
  if (auto err = v.get_double().get(d)) failRead(v, err, "a number");
  return d;
}

bool GetBool(Value& v) {
  if (IsNull(v)) return false;
  bool b = false;
  if (auto err = v.get_bool().get(b)) failRead(v, err, "a boolean");
  return b;
}

std::optional<std::vector<std::string>> GetStringList(Value& v) {
  if (IsNull(v)) return std::nullopt;
  std::vector<std::string> list;
  ForEachElement(v, [&](Value& element) {
    // A null element reads as the empty text.
    list.push_back(GetString(element));
  });
  return list;
}

std::string GetRaw(Value& v) {
  od::json_type t;
  if (auto err = v.type().get(t)) fail(err);
  std::string_view raw;
  if (t == od::json_type::object) {
    od::object obj;
    if (auto err = v.get_object().get(obj)) fail(err);
    if (auto err = obj.raw_json().get(raw)) fail(err);
  } else if (t == od::json_type::array) {
    od::array arr;
    if (auto err = v.get_array().get(arr)) fail(err);
    if (auto err = arr.raw_json().get(raw)) fail(err);
  } else {
    raw = v.raw_json_token();
    while (!raw.empty() &&
           (raw.back() == ' ' || raw.back() == '\n' || raw.back() == '\r' || raw.back() == '\t')) {
      raw.remove_suffix(1);
    }
    // A scalar left unread is skipped by the enclosing iteration.
  }
  return std::string(raw);
}

}  // namespace pomly::json
