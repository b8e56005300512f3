// The loopback test client over Winsock. The handle is kept as a signed
// integer so that INVALID_SOCKET reads as -1.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <mutex>

#include "internal/platform/loopback_client.h"

namespace pomly::platform {
namespace {

// Speaks raw TCP to a local server through Winsock, which the first client constructed starts for
// the process. The handle is stored only once connected, so the initial -1 marks a failed attempt
// and makes Send, Receive and the destructor skip their socket calls. ReceiveAll joins what
// Receive returns until a piece is empty.
SOCKET toSocket(std::intptr_t s) { return static_cast<SOCKET>(s); }

}  // namespace

LoopbackClient::LoopbackClient(uint16_t port, bool ipv6) : socket_(-1) {
  static std::once_flag once;
  // Winsock has to be started before the first socket call; call_once also makes other threads
  // constructing clients wait until that is done.
  std::call_once(once, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
  const SOCKET s = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return;
  int rc;
  if (ipv6) {
    sockaddr_in6 addr{};
    addr.sin6_family = AF_INET6;
    addr.sin6_port = htons(port);
    addr.sin6_addr = in6addr_loopback;
    rc = connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } else {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    rc = connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  }
  if (rc != 0) {
    closesocket(s);
    return;
  }
  // Winsock takes this timeout as a DWORD of milliseconds, not as a timeval.
  const DWORD limit_ms = 10000;
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit_ms), sizeof limit_ms);
  socket_ = static_cast<std::intptr_t>(s);
}

LoopbackClient::~LoopbackClient() {
  if (connected()) closesocket(toSocket(socket_));
}

bool LoopbackClient::connected() const { return socket_ != -1; }

void LoopbackClient::Send(std::string_view data) {
  while (connected() && !data.empty()) {
    // send takes an int length, so the size is capped before narrowing: 2,500,000 bytes are
    // offered as 1,048,576, again 1,048,576, then 402,848 if each send takes its whole chunk.
    const int chunk = static_cast<int>(std::min<size_t>(data.size(), 1 << 20));
    const int n = send(toSocket(socket_), data.data(), chunk, 0);
    if (n <= 0) return;
    data.remove_prefix(static_cast<size_t>(n));
  }
}

std::string LoopbackClient::Receive() {
  if (!connected()) return "";
  char buf[65536];
  const int n = recv(toSocket(socket_), buf, sizeof buf, 0);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

std::string LoopbackClient::ReceiveAll() {
  std::string all;
  for (std::string part = Receive(); !part.empty(); part = Receive()) all += part;
  return all;
}

bool LoopbackClient::Accepting(uint16_t port) { return LoopbackClient(port).connected(); }

}  // namespace pomly::platform
