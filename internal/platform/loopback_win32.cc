// The loopback port search over Winsock.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>
#include <optional>
#include <utility>

#include "internal/platform/loopback.h"
#include "internal/platform/win32.h"

namespace pomly::platform {
namespace {

// Tries at most this many ports for port 0 before giving up on finding one
// free on both addresses.
constexpr int kPortTries = 20;

void startWinsock() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
}

// A socket that closes when dropped.
class Socket {
 public:
  explicit Socket(SOCKET s) : s_(s) {}
  Socket(Socket&& o) noexcept : s_(std::exchange(o.s_, INVALID_SOCKET)) {}
  Socket& operator=(Socket&&) = delete;
  ~Socket() {
    if (s_ != INVALID_SOCKET) closesocket(s_);
  }
  [[nodiscard]] SOCKET get() const { return s_; }

 private:
  SOCKET s_;
};

// A socket of family bound to the loopback address at port, or the
// Winsock error of the call that failed. It doesn't listen: a client that
// tries the port meanwhile is refused, as before the server starts.
std::pair<std::optional<Socket>, int> bindTo(int family, uint16_t port) {
  Socket sock(socket(family, SOCK_STREAM, IPPROTO_TCP));
  if (sock.get() == INVALID_SOCKET) return {std::nullopt, WSAGetLastError()};
  SetListenerOptions(static_cast<std::uintptr_t>(sock.get()));
  int rc;
  if (family == AF_INET) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    rc = bind(sock.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } else {
    sockaddr_in6 addr{};
    addr.sin6_family = AF_INET6;
    addr.sin6_port = htons(port);
    addr.sin6_addr = in6addr_loopback;
    rc = bind(sock.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  }
  if (rc != 0) return {std::nullopt, WSAGetLastError()};
  return {std::move(sock), 0};
}

uint16_t boundPort(const Socket& sock) {
  sockaddr_in addr{};
  int len = sizeof addr;
  if (getsockname(sock.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
  return ntohs(addr.sin_port);
}

[[noreturn]] void listenFailed(std::string_view address, uint16_t port, int err) {
  throw Errorf(Code::kIo, "unable to listen on {}:{}: {}", address, port,
               win32::ErrorText(static_cast<unsigned long>(err)));
}

}  // namespace

LoopbackPort FindLoopbackPort(uint16_t port) {
  startWinsock();
  for (int tries = 1;; ++tries) {
    auto [v4, v4_err] = bindTo(AF_INET, port);
    if (!v4) listenFailed("127.0.0.1", port, v4_err);
    const uint16_t chosen = boundPort(*v4);
    auto [v6, v6_err] = bindTo(AF_INET6, chosen);
    if (v6) return {chosen, true};
    // A system without IPv6, or without ::1, serves IPv4 only.
    if (v6_err == WSAEAFNOSUPPORT || v6_err == WSAEPROTONOSUPPORT || v6_err == WSAEADDRNOTAVAIL) {
      return {chosen, false};
    }
    // The port the system picked on IPv4 is taken on IPv6: pick again.
    if (port == 0 && (v6_err == WSAEADDRINUSE || v6_err == WSAEACCES) && tries < kPortTries) {
      continue;
    }
    listenFailed("[::1]", chosen, v6_err);
  }
}

void SetListenerOptions(std::uintptr_t socket) {
  // Windows lets a socket with SO_REUSEADDR take a port another one listens
  // on; exclusive use refuses that, and still lets a restarted server in.
  const BOOL one = TRUE;
  setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
             reinterpret_cast<const char*>(&one), sizeof one);
}

Error ListenError(std::string_view address, uint16_t port) {
  return Errorf(Code::kIo, "unable to listen on {}:{}: {}", address, port,
                win32::ErrorText(static_cast<unsigned long>(WSAGetLastError())));
}

}  // namespace pomly::platform
