// A clock for tests: it reads what the test set, moves only when told, and
// can move its wall time alone to act out a suspended machine or a changed
// system clock.
#pragma once

#include <mutex>

#include "internal/timeutil/clock.h"
#include "internal/timeutil/instant.h"

namespace pomly::testing {

class FakeClock final : public timeutil::Clock {
 public:
  // Starts at start (read in its zone) with a monotonic reading of 0 ns.
  explicit FakeClock(timeutil::Instant start) : wall_(start.StripMonotonic()) {}
  // Starts at 2024-03-10 14:00:00 local time.
  FakeClock()
      : FakeClock(timeutil::Instant::FromCivil(2024, 3, 10, 14, 0, 0, 0, timeutil::Zone::Local())) {
  }

  [[nodiscard]] timeutil::Instant Now() const override {
    std::lock_guard lock(mu_);
    return wall_.WithMonotonic(mono_);
  }

  // Moves both readings forward by d, as time passing does.
  void Advance(timeutil::Duration d) {
    std::lock_guard lock(mu_);
    wall_ = wall_.Add(d);
    mono_ += d.count();
  }
  // Moves only the wall time: the machine slept for d, or the clock was set.
  void AdvanceWall(timeutil::Duration d) {
    std::lock_guard lock(mu_);
    wall_ = wall_.Add(d);
  }
  // Sets the wall time; the monotonic reading moves by the same amount.
  void Set(timeutil::Instant t) {
    std::lock_guard lock(mu_);
    mono_ += t.StripMonotonic().Sub(wall_).count();
    wall_ = t.StripMonotonic();
  }

 private:
  mutable std::mutex mu_;
  timeutil::Instant wall_;
  int64_t mono_ = 0;
};

}  // namespace pomly::testing
