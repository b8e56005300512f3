// Desktop notifications: the message shown when a timer session ends. On
// Linux they go over D-Bus to whatever notification daemon the desktop runs.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string_view>

namespace pomly::notify {

// How long Show waits for the notification service to answer. A daemon
// answers within milliseconds; one that is started on demand takes longer.
inline constexpr std::chrono::milliseconds kDefaultTimeout{5000};

// The seam between the timer and the desktop; tests may put a fake in.
class Notifier {
 public:
  virtual ~Notifier() = default;

  // Shows a notification with title, message and the picture at icon (an
  // absolute path; empty for none) and returns once the service has taken it,
  // without waiting for it to be dismissed. Throws pomly::Error when no
  // service takes it: the service's or the bus's own text, or
  // "the notification service did not answer within <N>ms" (Code::kTimeout).
  virtual void Show(std::string_view title, std::string_view message,
                    const std::filesystem::path& icon) = 0;
};

// A Notifier over libnotify and the session bus. Show never blocks for
// longer than timeout, even when a service holds the bus name but never
// replies; such a call goes on in the background until the bus gives up.
// Thread-safe.
[[nodiscard]] std::unique_ptr<Notifier> NewDesktopNotifier(
    std::chrono::milliseconds timeout = kDefaultTimeout);

}  // namespace pomly::notify
