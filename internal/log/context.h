// The logging context: named values (the running timer's and session's keys)
// that every record written with the context carries. Contexts derived from
// one another share one map, so a value added through any of them, later or
// earlier in the chain, is seen by all, and setting a name again replaces it
// for all. Copies are cheap and may be used from several threads at once.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "internal/log/value.h"

namespace pomly::log {

class Context {
 public:
  // A context with no values; records written with it get no extra attributes.
  Context() = default;

  // A snapshot of the names and values, in the order the names were first set.
  [[nodiscard]] std::vector<Attr> Attrs() const;

 private:
  struct Map;
  friend Context With(const Context& ctx, std::string_view name, Value value);
  std::shared_ptr<Map> map_;
};

// Sets name to value in ctx's map and gives a context sharing that map; when
// ctx carries no map yet, the result carries a new one holding only this name
// (and ctx stays without values).
[[nodiscard]] Context With(const Context& ctx, std::string_view name, Value value);

}  // namespace pomly::log
