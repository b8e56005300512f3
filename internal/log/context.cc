/*
 * Stores a context's values in a mutex-guarded list that its copies share, so With edits that list
 * in place and Attrs copies it out under the lock.
 */
#include "internal/log/context.h"

#include <mutex>
#include <string>
#include <utility>

namespace pomly::log {

struct Context::Map {
  std::mutex mu;
  std::vector<Attr> entries;
};

std::vector<Attr> Context::Attrs() const {
  if (!map_) return {};
  std::lock_guard lock(map_->mu);
  return map_->entries;
}

Context With(const Context& ctx, std::string_view name, Value value) {
  Context out = ctx;
  if (!out.map_) out.map_ = std::make_shared<Context::Map>();
  std::lock_guard lock(out.map_->mu);
  for (Attr& a : out.map_->entries) {
    if (a.key == name) {
      // Overwriting in place keeps the name's original position.
      a.value = std::move(value);
      return out;
    }
  }
  out.map_->entries.push_back({std::string(name), std::move(value)});
  return out;
}

}  // namespace pomly::log
