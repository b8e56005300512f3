// A clock for tests: it reads what the test set, moves only when told, and
// can move its wall time alone to act out a suspended machine or a changed
// system clock. Also a scoped TZ switch for tests of local-time behaviour.
#pragma once

#include <ctime>
#include <mutex>
#include <optional>
#include <string>

#include "internal/testing/test_util.h"
#include "internal/timeutil/clock.h"
#include "internal/timeutil/instant.h"
#include "internal/timeutil/local_zone.h"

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

// Sets TZ for the life of the object (re-reading the zone rules) and puts the
// old value back afterwards.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const std::string& tz) {
    env_.emplace("TZ", tz);
#ifdef _WIN32
    // The local zone comes from the system there, which TZ doesn't move
    // while the process runs: name the matching Windows zone.
    previous_ = current();
    current() = tz == "Europe/Berlin"      ? "W. Europe Standard Time"
                : tz == "America/New_York" ? "Eastern Standard Time"
                                           : "UTC";
    timeutil::SetZoneForTesting(current());
#else
    tzset();
#endif
  }
  ~ScopedTimeZone() {
    env_.reset();
#ifdef _WIN32
    // Back to the zone of an enclosing scope (a fixture's), if any.
    current() = previous_;
    timeutil::SetZoneForTesting(current());
#else
    tzset();
#endif
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
#ifdef _WIN32
  // The Windows zone in force: empty for the system's own.
  static const char*& current() {
    static const char* zone = "";
    return zone;
  }
  const char* previous_ = "";
#endif
  std::optional<ScopedEnv> env_;
};

}  // namespace pomly::testing
