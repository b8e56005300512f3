// The loopback test server over Winsock: one thread accepts, one thread per
// connection reads a request head, answers as the handler says and closes.
// Winsock has no pipe that select() can watch, so the stop signal is a
// connected pair of loopback sockets: the destructor closes one end, and the
// other turns readable (end of stream) in every wait, stalled connections'
// included.
//
// The header keeps sockets as int, like descriptors. A SOCKET is a kernel
// handle, and 64-bit Windows keeps handles within 32 significant bits so that
// 32-bit programs can share them: narrowing one and sign-extending it back
// (what HandleToLong and LongToHandle do) gives the same handle, and
// INVALID_SOCKET becomes -1.
#include <fmt/format.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <stdexcept>

#include "internal/platform/http_test_server.h"

namespace pomly::platform {
namespace {

int fromSocket(SOCKET s) { return static_cast<int>(static_cast<std::intptr_t>(s)); }
SOCKET toSocket(int fd) { return static_cast<SOCKET>(static_cast<std::intptr_t>(fd)); }

void startWinsock() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
  });
}

sockaddr_in loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<u_short>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

// A socket listening on 127.0.0.1 at a port the system picks, and that port.
SOCKET listenOnLoopback(int backlog, int* port) {
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr = loopback(0);
  int len = sizeof addr;
  if (s == INVALID_SOCKET || bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(s, backlog) != 0 || getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (s != INVALID_SOCKET) closesocket(s);
    throw std::runtime_error("unable to listen on the loopback interface");
  }
  *port = ntohs(addr.sin_port);
  return s;
}

// Two connected loopback sockets: what a pipe is to the POSIX server.
void socketPair(int fds[2]) {
  int port = 0;
  const SOCKET server = listenOnLoopback(1, &port);
  const SOCKET a = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr = loopback(port);
  if (a == INVALID_SOCKET || connect(a, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    closesocket(server);
    throw std::runtime_error("unable to connect on the loopback interface");
  }
  const SOCKET b = accept(server, nullptr, nullptr);
  closesocket(server);
  if (b == INVALID_SOCKET) {
    closesocket(a);
    throw std::runtime_error("unable to accept on the loopback interface");
  }
  fds[0] = fromSocket(a);
  fds[1] = fromSocket(b);
}

// Waits until fd is readable or the server stops; false when it stopped.
bool waitReadable(int fd, int stop_fd) {
  while (true) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(toSocket(fd), &readable);
    FD_SET(toSocket(stop_fd), &readable);
    if (select(0, &readable, nullptr, nullptr, nullptr) == SOCKET_ERROR) continue;
    if (FD_ISSET(toSocket(stop_fd), &readable)) return false;
    if (FD_ISSET(toSocket(fd), &readable)) return true;
  }
}

void sendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const int chunk = static_cast<int>(std::min<size_t>(data.size(), 1 << 20));
    const int n = send(toSocket(fd), data.data(), chunk, 0);
    if (n <= 0) return;
    data.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

TestHttpServer::Response TestHttpServer::Redirect(std::string location, int status) {
  Response r;
  r.status = status;
  r.headers.emplace_back("Location", std::move(location));
  return r;
}

TestHttpServer::TestHttpServer(Handler handler) : handler_(std::move(handler)) {
  startWinsock();
  socketPair(stop_fds_);
  try {
    listen_fd_ = fromSocket(listenOnLoopback(64, &port_));
  } catch (...) {
    closesocket(toSocket(stop_fds_[0]));
    closesocket(toSocket(stop_fds_[1]));
    throw;
  }
  acceptor_ = std::thread([this] { acceptLoop(); });
}

TestHttpServer::~TestHttpServer() {
  closesocket(toSocket(stop_fds_[1]));  // every wait now sees the other end readable
  acceptor_.join();
  for (std::thread& t : workers_) t.join();
  closesocket(toSocket(listen_fd_));
  closesocket(toSocket(stop_fds_[0]));
}

std::string TestHttpServer::address() const { return fmt::format("http://127.0.0.1:{}", port_); }

std::vector<std::string> TestHttpServer::paths() const {
  std::lock_guard lock(mu_);
  return paths_;
}

std::vector<std::string> TestHttpServer::heads() const {
  std::lock_guard lock(mu_);
  return heads_;
}

int TestHttpServer::ClosedPort() {
  startWinsock();
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr = loopback(0);
  int len = sizeof addr;
  if (s == INVALID_SOCKET || bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (s != INVALID_SOCKET) closesocket(s);
    throw std::runtime_error("unable to find a free port");
  }
  closesocket(s);  // bound but never listening, and now released
  return ntohs(addr.sin_port);
}

void TestHttpServer::acceptLoop() {
  while (waitReadable(listen_fd_, stop_fds_[0])) {
    const SOCKET s = accept(toSocket(listen_fd_), nullptr, nullptr);
    if (s == INVALID_SOCKET) continue;
    connections_.fetch_add(1);
    const int fd = fromSocket(s);
    workers_.emplace_back([this, fd] {
      serve(fd);
      closesocket(toSocket(fd));
    });
  }
}

void TestHttpServer::serve(int fd) {
  // The request head: everything up to the blank line.
  std::string head;
  while (head.find("\r\n\r\n") == std::string::npos) {
    if (!waitReadable(fd, stop_fds_[0])) return;
    char buf[4096];
    const int n = recv(toSocket(fd), buf, sizeof buf, 0);
    if (n <= 0) return;
    head.append(buf, static_cast<size_t>(n));
  }
  // "GET /path HTTP/1.1"
  const size_t from = head.find(' ') + 1;
  const std::string path = head.substr(from, head.find(' ', from) - from);
  {
    std::lock_guard lock(mu_);
    paths_.push_back(path);
    heads_.push_back(head.substr(0, head.find("\r\n\r\n")));
  }
  const Response r = handler_({path, address()});
  if (!r.never_answer) {
    std::string out = fmt::format("HTTP/1.1 {} {}\r\n", r.status, r.status < 300 ? "OK" : "Moved");
    for (const auto& [name, value] : r.headers) out += fmt::format("{}: {}\r\n", name, value);
    const long length = r.stall_after_headers ? r.body_length : static_cast<long>(r.body.size());
    out += fmt::format("Content-Length: {}\r\nConnection: close\r\n\r\n", length);
    if (!r.stall_after_headers) out += r.body;
    sendAll(fd, out);
    if (!r.stall_after_headers) return;
  }
  // Hold the connection until the client gives up or the server stops.
  while (waitReadable(fd, stop_fds_[0])) {
    char buf[4096];
    if (recv(toSocket(fd), buf, sizeof buf, 0) <= 0) return;
  }
}

}  // namespace pomly::platform
