// Notifications through libnotify. Its calls block on D-Bus with the bus's
// own 25-second limit, so each one runs on a helper thread that the caller
// waits for with a shorter limit; libnotify keeps process-wide state, so the
// helpers take turns.
#include "internal/platform/notify/notify.h"

#include <libnotify/notify.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "internal/errors/error.h"

namespace pomly::notify {

namespace {

constexpr const char* kAppName = "pomly";

// Never destroyed: a helper thread that is still waiting on the bus may hold
// it while the process exits.
std::mutex& libnotifyMutex() {
  static auto* mu = new std::mutex;
  return *mu;
}

struct Request {
  std::string title;
  std::string message;
  std::string icon;
  std::promise<void> done;
};

// Runs on a helper thread; reports through request->done.
void showNow(const std::shared_ptr<Request>& request) {
  std::lock_guard lock(libnotifyMutex());
  if (!notify_is_initted() && !notify_init(kAppName)) {
    request->done.set_exception(
        std::make_exception_ptr(Error("unable to initialise notifications", Code::kIo)));
    return;
  }
  NotifyNotification* notification =
      notify_notification_new(request->title.c_str(), request->message.c_str(),
                              request->icon.empty() ? nullptr : request->icon.c_str());
  GError* error = nullptr;
  const gboolean shown = notify_notification_show(notification, &error);
  g_object_unref(notification);
  if (shown) {
    request->done.set_value();
    return;
  }
  std::string text =
      error != nullptr ? error->message : "the notification service refused the notification";
  g_clear_error(&error);
  request->done.set_exception(std::make_exception_ptr(Error(std::move(text), Code::kIo)));
}

class DesktopNotifier final : public Notifier {
 public:
  explicit DesktopNotifier(std::chrono::milliseconds timeout) : timeout_(timeout) {}

  void Show(std::string_view title, std::string_view message,
            const std::filesystem::path& icon) override {
    auto request = std::make_shared<Request>();
    request->title = title;
    request->message = message;
    request->icon = icon.string();
    std::future<void> done = request->done.get_future();
    std::thread([request] { showNow(request); }).detach();
    if (done.wait_for(timeout_) != std::future_status::ready) {
      throw Errorf(Code::kTimeout, "the notification service did not answer within {}ms",
                   timeout_.count());
    }
    done.get();  // rethrows the service's error
  }

 private:
  std::chrono::milliseconds timeout_;
};

}  // namespace

std::unique_ptr<Notifier> NewDesktopNotifier(std::chrono::milliseconds timeout) {
  return std::make_unique<DesktopNotifier>(timeout);
}

}  // namespace pomly::notify
