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
#include "internal/platform/shared_library.h"

namespace pomly::notify {

namespace {

constexpr const char* kAppName = "pomly";

// Never destroyed: a helper thread that is still waiting on the bus may hold
// it while the process exits.
std::mutex& libnotifyMutex() {
  static auto* mu = new std::mutex;
  return *mu;
}

// libnotify, with GLib beneath it, is loaded on first use, so that runs of the
// program that notify nothing don't pay for loading it. Looking symbols up
// through its handle also finds those of GLib, which it depends on.
struct LibnotifyApi {
  platform::SharedLibrary lib{"libnotify.so.4", "libnotify.so"};
  decltype(&::notify_is_initted) is_initted = POMLY_LIBRARY_FUNCTION(lib, notify_is_initted);
  decltype(&::notify_init) init = POMLY_LIBRARY_FUNCTION(lib, notify_init);
  decltype(&::notify_notification_new) notification_new =
      POMLY_LIBRARY_FUNCTION(lib, notify_notification_new);
  decltype(&::notify_notification_show) notification_show =
      POMLY_LIBRARY_FUNCTION(lib, notify_notification_show);
  decltype(&::g_object_unref) object_unref = POMLY_LIBRARY_FUNCTION(lib, g_object_unref);
  decltype(&::g_clear_error) clear_error = POMLY_LIBRARY_FUNCTION(lib, g_clear_error);
};

// Called with libnotifyMutex() held. Throws when libnotify can't be loaded; a
// later call tries again.
const LibnotifyApi& libnotify() {
  static const LibnotifyApi* api = new LibnotifyApi;  // never destroyed, like the library
  return *api;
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
  const LibnotifyApi* api = nullptr;
  try {
    api = &libnotify();
  } catch (...) {
    request->done.set_exception(std::current_exception());
    return;
  }
  if (!api->is_initted() && !api->init(kAppName)) {
    request->done.set_exception(
        std::make_exception_ptr(Error("unable to initialise notifications", Code::kIo)));
    return;
  }
  NotifyNotification* notification =
      api->notification_new(request->title.c_str(), request->message.c_str(),
                            request->icon.empty() ? nullptr : request->icon.c_str());
  GError* error = nullptr;
  const gboolean shown = api->notification_show(notification, &error);
  api->object_unref(notification);
  if (shown) {
    request->done.set_value();
    return;
  }
  std::string text =
      error != nullptr ? error->message : "the notification service refused the notification";
  api->clear_error(&error);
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
