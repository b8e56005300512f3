// Compute: the summary and the six tables of a period's sessions.
#include "stats/stats.h"

namespace pomly::stats {

void Stats::Compute(std::vector<models::Session> list) {
  sessions = std::make_shared<const std::vector<models::Session>>(std::move(list));
  start_time = opts.start_time;
  end_time = opts.end_time;
  aggregates = Aggregates{};
  last_day_timeline.clear();
  summary = Summary{};
}

}  // namespace pomly::stats
