// A straightforward statistics computation for tests: every minute walk takes
// one step at a time and every calendar field is read through timeutil's own
// Instant, exactly as the rules are written. Slow on purpose; the tests hold
// Compute's faster route to its answers.
#pragma once

#include <vector>

#include "internal/models/session.h"
#include "stats/stats.h"

namespace pomly::stats::testing {

// The report Compute(sessions, ReportOptions{filter}) gives.
[[nodiscard]] Report ReferenceCompute(const config::FilterConfig& filter,
                                      const std::vector<models::Session>& sessions);

}  // namespace pomly::stats::testing
