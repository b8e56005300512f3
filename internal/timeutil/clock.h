// The clock seam: code that reads the time takes a Clock, so tests can hand
// it a fake one (internal/testing/fake_clock.h) and never sleep.
#pragma once

#include "internal/timeutil/instant.h"

namespace pomly::timeutil {

class Clock {
 public:
  virtual ~Clock() = default;
  // The current instant in the local zone, with a monotonic reading.
  // Safe to call from any thread.
  [[nodiscard]] virtual Instant Now() const = 0;
};

// The system clock (Instant::Now).
class SystemClock final : public Clock {
 public:
  [[nodiscard]] Instant Now() const override { return Instant::Now(); }
};

// The one SystemClock of the process; lives until the process ends.
[[nodiscard]] inline const Clock& RealClock() {
  static const SystemClock clock;
  return clock;
}

}  // namespace pomly::timeutil
