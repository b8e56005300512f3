// The loopback test client over POSIX sockets.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "internal/platform/loopback_client.h"

namespace pomly::platform {

// Speaks raw TCP to a server on this machine. The constructor makes one connection attempt, and
// socket_ stays -1 unless it succeeds. Send and Receive check that first, so without a connection
// they do nothing or return an empty string. ReceiveAll repeats Receive until it yields nothing.
LoopbackClient::LoopbackClient(uint16_t port, bool ipv6) : socket_(-1) {
  const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  int rc;
  if (ipv6) {
    sockaddr_in6 addr{};
    addr.sin6_family = AF_INET6;
    addr.sin6_port = htons(port);
    addr.sin6_addr = in6addr_loopback;
    rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } else {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  }
  if (rc != 0) {
    ::close(fd);
    return;
  }
  // Set after connect, so it limits the reads but not the connection attempt. A read that runs out
  // returns -1, which Receive turns into "".
  timeval limit{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  socket_ = fd;
}

LoopbackClient::~LoopbackClient() {
  if (socket_ >= 0) ::close(static_cast<int>(socket_));
}

bool LoopbackClient::connected() const { return socket_ >= 0; }

void LoopbackClient::Send(std::string_view data) {
  while (connected() && !data.empty()) {
    // MSG_NOSIGNAL makes sending to a connection the server has closed fail with an error instead
    // of raising SIGPIPE, which would end the test process.
    const ssize_t n = ::send(static_cast<int>(socket_), data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    data.remove_prefix(static_cast<size_t>(n));
  }
}

std::string LoopbackClient::Receive() {
  if (!connected()) return "";
  char buf[65536];
  const ssize_t n = ::recv(static_cast<int>(socket_), buf, sizeof buf, 0);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

std::string LoopbackClient::ReceiveAll() {
  std::string all;
  for (std::string part = Receive(); !part.empty(); part = Receive()) all += part;
  return all;
}

bool LoopbackClient::Accepting(uint16_t port) { return LoopbackClient(port).connected(); }

}  // namespace pomly::platform
