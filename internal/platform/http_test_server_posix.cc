// The loopback test server over POSIX sockets: one thread accepts, one thread
// per connection reads a request head, answers as the handler says and
// closes. Every wait also watches a pipe that the destructor closes, so that
// stalled connections end with the server.
#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "internal/platform/http_test_server.h"

namespace pomly::platform {
namespace {

sockaddr_in loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

// Waits until fd is readable or the server stops; false when it stopped.
bool waitReadable(int fd, int stop_fd) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
  while (true) {
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) return false;
    if (fds[0].revents != 0) return true;
  }
}

void sendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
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
  if (pipe2(stop_fds_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr = loopback(0);
  socklen_t len = sizeof addr;
  if (listen_fd_ < 0 || bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listen_fd_, 64) != 0 ||
      getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    throw std::runtime_error("unable to listen on the loopback interface");
  }
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

TestHttpServer::~TestHttpServer() {
  close(stop_fds_[1]);  // wakes every wait: the read end now reports end of file
  acceptor_.join();
  for (std::thread& t : workers_) t.join();
  close(listen_fd_);
  close(stop_fds_[0]);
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
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr = loopback(0);
  socklen_t len = sizeof addr;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    throw std::runtime_error("unable to find a free port");
  }
  close(fd);  // bound but never listening, and now released
  return ntohs(addr.sin_port);
}

void TestHttpServer::acceptLoop() {
  while (waitReadable(listen_fd_, stop_fds_[0])) {
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    connections_.fetch_add(1);
    workers_.emplace_back([this, fd] {
      serve(fd);
      close(fd);
    });
  }
}

void TestHttpServer::serve(int fd) {
  // The request head: everything up to the blank line.
  std::string head;
  while (head.find("\r\n\r\n") == std::string::npos) {
    if (!waitReadable(fd, stop_fds_[0])) return;
    char buf[4096];
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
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
    if (recv(fd, buf, sizeof buf, 0) <= 0) return;
  }
}

}  // namespace pomly::platform
