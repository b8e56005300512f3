#include "exchange/merge.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <optional>

#include "store/keys.h"

namespace pomly::exchange {
namespace {

// A moment as seconds and nanoseconds since 1970, whatever its zone.
struct Moment {
  int64_t sec = 0;
  int32_t nanos = 0;
  auto operator<=>(const Moment&) const = default;
};

Moment momentOf(const timeutil::WrittenTime& t) { return {t.unix_seconds, t.nanos}; }
Moment momentOf(const timeutil::Instant& t) { return {t.unix_seconds(), t.nanos()}; }

// The span a session covers: at least one nanosecond, so that a session
// without an end still collides with one that covers its start.
struct Span {
  Moment start;
  Moment end;
};

Span spanOf(Moment start, Moment end) {
  const Moment least =
      start.nanos == 999'999'999 ? Moment{start.sec + 1, 0} : Moment{start.sec, start.nanos + 1};
  return {start, std::max(end, least)};
}

// A session in the planned state of the store.
struct Entry {
  std::string record;
  Span span;
  bool from_store = false;
  // The store has a record under this key: one that this entry replaces, or
  // its own. Dropping the entry must then remove that record.
  bool key_in_store = false;
  std::optional<size_t> incoming;  // index into incoming when it came from there
  timeutil::Instant start;         // the instant its key is the text of
};

// The store as it will be: sessions by key, and by start for the overlap
// search.
class State {
 public:
  void Insert(const std::string& key, Entry e) {
    Erase(key);
    longest_ = std::max(longest_, e.span.end.sec - e.span.start.sec + 1);
    by_start_.emplace(e.span.start, key);
    by_key_.insert_or_assign(key, std::move(e));
  }

  void Erase(const std::string& key) {
    auto it = by_key_.find(key);
    if (it == by_key_.end()) return;
    auto [lo, hi] = by_start_.equal_range(it->second.span.start);
    for (; lo != hi; ++lo) {
      if (lo->second == key) {
        by_start_.erase(lo);
        break;
      }
    }
    by_key_.erase(it);
  }

  [[nodiscard]] const Entry* Find(const std::string& key) const {
    auto it = by_key_.find(key);
    return it == by_key_.end() ? nullptr : &it->second;
  }

  // The keys of the sessions whose span overlaps span, other than key, in
  // order of their start.
  [[nodiscard]] std::vector<std::string> Overlapping(const Span& span,
                                                     const std::string& key) const {
    std::vector<std::string> out;
    // No session is longer than longest_ seconds: earlier starts end before span.
    auto it = by_start_.lower_bound(Moment{span.start.sec - longest_, 0});
    for (; it != by_start_.end() && it->first < span.end; ++it) {
      if (it->second == key) continue;
      if (by_key_.at(it->second).span.end > span.start) out.push_back(it->second);
    }
    return out;
  }

  [[nodiscard]] const std::map<std::string, Entry>& entries() const { return by_key_; }

 private:
  std::map<std::string, Entry> by_key_;
  std::multimap<Moment, std::string> by_start_;
  int64_t longest_ = 0;
};

std::string overlapText(const State& state, const std::vector<std::string>& keys,
                        std::span<const Incoming> incoming) {
  std::string out = "overlaps ";
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) out += ", ";
    const Entry& e = *state.Find(keys[i]);
    if (e.from_store) {
      out += fmt::format("the stored session {}", keys[i]);
    } else {
      out += fmt::format("{} imported from {}", keys[i], incoming[*e.incoming].origin);
    }
  }
  return out;
}

}  // namespace

ImportPlan PlanImport(std::span<const StoredSession> stored, std::span<const Incoming> incoming,
                      bool replace) {
  State state;
  for (const StoredSession& s : stored) {
    Entry e;
    e.record = s.record;
    e.span = spanOf(momentOf(s.start), momentOf(s.end));
    e.from_store = true;
    e.key_in_store = true;
    e.start = s.start.ToInstant();
    state.Insert(s.key, std::move(e));
  }

  ImportPlan plan;
  for (size_t i = 0; i < incoming.size(); ++i) {
    const Incoming& in = incoming[i];
    const std::string key = store::KeyText(in.session.start_time);
    const Span span = spanOf(momentOf(in.session.start_time), momentOf(in.session.end_time));
    const Entry* same_key = state.Find(key);
    if (same_key && same_key->record == in.record) {
      ++plan.present;
      continue;
    }
    const std::vector<std::string> overlapping = state.Overlapping(span, key);
    if (same_key || !overlapping.empty()) {
      std::string why;
      if (same_key) {
        why = same_key->from_store
                  ? "a different session is stored under this key"
                  : fmt::format("a different session under this key was imported from {}",
                                incoming[*same_key->incoming].origin);
      }
      if (!overlapping.empty()) {
        if (!why.empty()) why += "; it also ";
        why += overlapText(state, overlapping, incoming);
      }
      plan.conflicts.push_back({key, in.origin, std::move(why)});
      if (!replace) continue;
      for (const std::string& k : overlapping) {
        const Entry& e = *state.Find(k);
        if (e.key_in_store) plan.removed.push_back(e.start);
        state.Erase(k);
      }
    } else {
      ++plan.added;
    }
    Entry e;
    e.record = in.record;
    e.span = span;
    e.key_in_store = same_key && same_key->key_in_store;
    e.incoming = i;
    e.start = in.session.start_time;
    state.Insert(key, std::move(e));
  }

  // What this import brought that is still in the planned state, in key order.
  for (const auto& [key, e] : state.entries()) {
    if (e.incoming) plan.stored.emplace_back(e.start, incoming[*e.incoming].session);
  }
  return plan;
}

}  // namespace pomly::exchange
