// Notifications on Windows: a balloon from an icon in the notification area
// (Shell_NotifyIconW), which current systems show as a toast. Each
// notification runs on a helper thread with a hidden window of its own that
// the icon belongs to; the caller waits for the shell to take it, with the
// same time limit as elsewhere, and the icon is removed again once the
// balloon has had its time on screen.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "internal/errors/error.h"
#include "internal/platform/notify/notify.h"
#include "internal/platform/win32.h"

namespace pomly::notify {

namespace {

namespace win32 = platform::win32;

constexpr wchar_t kWindowClass[] = L"pomly-notification";
constexpr UINT kIconId = 1;
// How long the icon stays after its balloon was shown; the shell drops the
// balloon itself after its own display time.
constexpr DWORD kLingerMs = 10000;

// Copies text into a fixed field of NOTIFYICONDATAW, cut to fit.
template <std::size_t N>
void setField(wchar_t (&field)[N], std::string_view text) {
  const std::wstring wide = win32::Widen(text);
  const std::size_t n = std::min(wide.size(), N - 1);
  std::copy_n(wide.data(), n, field);
  field[n] = L'\0';
}

// The picture at path as an icon (a PNG or ICO file); null when it can't be read.
HICON loadIcon(const std::filesystem::path& path) {
  if (path.empty()) return nullptr;
  std::ifstream in(path, std::ios::binary);
  std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) return nullptr;
  // ICO files hold a directory of images; LoadImage reads those directly.
  if (bytes.size() > 4 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1 && bytes[3] == 0) {
    return static_cast<HICON>(
        LoadImageW(nullptr, path.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE));
  }
  // A bare PNG is a valid icon image since Windows Vista.
  return CreateIconFromResourceEx(bytes.data(), static_cast<DWORD>(bytes.size()), TRUE, 0x00030000,
                                  0, 0, LR_DEFAULTCOLOR);
}

struct Request {
  std::string title;
  std::string message;
  std::filesystem::path icon;
  std::promise<void> done;
};

ATOM registerClass() {
  static const ATOM atom = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kWindowClass;
    return RegisterClassExW(&wc);
  }();
  return atom;
}

// Runs on a helper thread; reports through request->done, then keeps the icon
// until its balloon has been seen.
void showNow(const std::shared_ptr<Request>& request) {
  auto fail = [&](const char* what) {
    const std::string text = fmt::format("{}: {}", what, win32::ErrorText(GetLastError()));
    request->done.set_exception(std::make_exception_ptr(Error(text, Code::kIo)));
  };
  if (registerClass() == 0) return fail("unable to show the notification");
  HWND window = CreateWindowExW(0, kWindowClass, L"pomly", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr) return fail("unable to show the notification");

  HICON picture = loadIcon(request->icon);
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = window;
  data.uID = kIconId;
  data.uFlags = NIF_ICON | NIF_TIP | NIF_INFO;
  data.hIcon =
      picture != nullptr ? picture : LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
  setField(data.szTip, "pomly");
  setField(data.szInfoTitle, request->title);
  setField(data.szInfo, request->message);
  data.dwInfoFlags = NIIF_INFO;
  if (picture != nullptr) {
    data.dwInfoFlags = NIIF_USER | NIIF_LARGE_ICON;
    data.hBalloonIcon = picture;
  }
  if (!Shell_NotifyIconW(NIM_ADD, &data)) {
    fail("unable to show the notification");
    DestroyWindow(window);
    if (picture != nullptr) DestroyIcon(picture);
    return;
  }
  request->done.set_value();

  // Serve the window's messages while the balloon shows, then take the icon away.
  const DWORD until = GetTickCount() + kLingerMs;
  for (DWORD now = GetTickCount(); static_cast<LONG>(until - now) > 0; now = GetTickCount()) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, until - now, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  Shell_NotifyIconW(NIM_DELETE, &data);
  DestroyWindow(window);
  if (picture != nullptr) DestroyIcon(picture);
}

class DesktopNotifier final : public Notifier {
 public:
  explicit DesktopNotifier(std::chrono::milliseconds timeout) : timeout_(timeout) {}

  void Show(std::string_view title, std::string_view message,
            const std::filesystem::path& icon) override {
    auto request = std::make_shared<Request>();
    request->title = title;
    request->message = message;
    request->icon = icon;
    std::future<void> done = request->done.get_future();
    std::thread([request] { showNow(request); }).detach();
    if (done.wait_for(timeout_) != std::future_status::ready) {
      throw Errorf(Code::kTimeout, "the notification service did not answer within {}ms",
                   timeout_.count());
    }
    done.get();  // rethrows the shell's error
  }

 private:
  std::chrono::milliseconds timeout_;
};

}  // namespace

std::unique_ptr<Notifier> NewDesktopNotifier(std::chrono::milliseconds timeout) {
  return std::make_unique<DesktopNotifier>(timeout);
}

}  // namespace pomly::notify
