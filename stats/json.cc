// ToJSON: the statistics document.
#include "internal/json/writer.h"
#include "stats/stats.h"

namespace pomly::stats {

std::string Stats::ToJSON() const {
  json::Writer w;
  w.BeginObject();
  w.EndObject();
  return w.Take();
}

}  // namespace pomly::stats
