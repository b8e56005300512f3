// The loopback port search over POSIX sockets.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "internal/platform/loopback.h"

namespace pomly::platform {
namespace {

// Tries at most this many ports for port 0 before giving up on finding one
// free on both addresses.
constexpr int kPortTries = 20;

// A socket that closes when dropped.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  Socket(Socket&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Socket& operator=(Socket&&) = delete;
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int fd() const { return fd_; }

 private:
  int fd_;
};

// A socket of family bound to the loopback address at port, or the
// errno of the call that failed. It doesn't listen: a client that tries the
// port meanwhile is refused, as before the server starts.
std::pair<std::optional<Socket>, int> bindTo(int family, uint16_t port) {
  Socket sock(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (sock.fd() < 0) return {std::nullopt, errno};
  SetListenerOptions(static_cast<std::uintptr_t>(sock.fd()));
  int rc;
  if (family == AF_INET) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    rc = ::bind(sock.fd(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } else {
    const int one = 1;
    ::setsockopt(sock.fd(), IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    sockaddr_in6 addr{};
    addr.sin6_family = AF_INET6;
    addr.sin6_port = htons(port);
    addr.sin6_addr = in6addr_loopback;
    rc = ::bind(sock.fd(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  }
  if (rc != 0) return {std::nullopt, errno};
  return {std::move(sock), 0};
}

uint16_t boundPort(const Socket& sock) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (::getsockname(sock.fd(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
  return ntohs(addr.sin_port);
}

[[noreturn]] void listenFailed(std::string_view address, uint16_t port, int err) {
  throw Errorf(Code::kIo, "unable to listen on {}:{}: {}", address, port, std::strerror(err));
}

}  // namespace

LoopbackPort FindLoopbackPort(uint16_t port) {
  for (int tries = 1;; ++tries) {
    auto [v4, v4_err] = bindTo(AF_INET, port);
    if (!v4) listenFailed("127.0.0.1", port, v4_err);
    const uint16_t chosen = boundPort(*v4);
    auto [v6, v6_err] = bindTo(AF_INET6, chosen);
    if (v6) return {chosen, true};
    // A system without IPv6, or without ::1, serves IPv4 only.
    if (v6_err == EAFNOSUPPORT || v6_err == EPROTONOSUPPORT || v6_err == EADDRNOTAVAIL) {
      return {chosen, false};
    }
    // The port the system picked on IPv4 is taken on IPv6: pick again.
    if (port == 0 && v6_err == EADDRINUSE && tries < kPortTries) continue;
    listenFailed("[::1]", chosen, v6_err);
  }
}

void SetListenerOptions(std::uintptr_t socket) {
  const int one = 1;
  ::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
}

Error ListenError(std::string_view address, uint16_t port) {
  return Errorf(Code::kIo, "unable to listen on {}:{}: {}", address, port, std::strerror(errno));
}

}  // namespace pomly::platform
