// HttpServer on Windows over cpp-httplib (header only, linked in): one server
// per loopback address, each on a thread of its own with the library's pool
// of workers. Every request goes to the handler before the library's own
// routing, whatever its method.
#include <httplib.h>

#include <atomic>
#include <memory>
#include <thread>

#include "internal/errors/error.h"
#include "internal/platform/win32.h"
#include "stats/http_server.h"

namespace pomly::stats {
namespace {

// Threads per address. Page requests compute one at a time anyway; the others
// keep the page's files flowing meanwhile.
constexpr unsigned kThreadsPerServer = 4;
// Seconds an idle kept-alive connection is held open.
constexpr time_t kIdleTimeoutSeconds = 60;

// The query of the request target, decoded, in the order given (the library
// keeps its own copy sorted by name).
std::vector<std::pair<std::string, std::string>> queryOf(const std::string& target) {
  std::vector<std::pair<std::string, std::string>> query;
  const std::string::size_type mark = target.find('?');
  if (mark == std::string::npos) return query;
  std::string_view rest = std::string_view(target).substr(mark + 1);
  while (!rest.empty()) {
    const std::string_view pair = rest.substr(0, rest.find('&'));
    rest.remove_prefix(std::min(rest.size(), pair.size() + 1));
    if (pair.empty()) continue;
    const std::string_view::size_type eq = pair.find('=');
    const std::string key(pair.substr(0, eq));
    const std::string value(eq == std::string_view::npos ? "" : pair.substr(eq + 1));
    query.emplace_back(httplib::detail::decode_url(key, true),
                       httplib::detail::decode_url(value, true));
  }
  return query;
}

// Whether the system has an IPv6 loopback address to serve on: a socket of
// that family can be made and bound to [::1] on some free port.
bool hasIpv6Loopback() {
  const SOCKET s = socket(AF_INET6, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return false;
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  const bool bound = bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  closesocket(s);
  return bound;
}

}  // namespace

class HttpServer::Impl {
 public:
  Impl(uint16_t port, HttpHandler handler) : handler_(std::move(handler)) {
    // Both addresses are taken before either serves, so that a port in use
    // on one of them fails the whole start.
    auto v4 = newServer();
    if (port == 0) {
      const int bound = v4->bind_to_any_port("127.0.0.1");
      if (bound <= 0) listenFailed("127.0.0.1", port);
      port_ = static_cast<uint16_t>(bound);
    } else {
      if (!v4->bind_to_port("127.0.0.1", port)) listenFailed("127.0.0.1", port);
      port_ = port;
    }
    servers_.push_back(std::move(v4));
    // IPv6 where the system has it; a system without ::1 serves IPv4 only,
    // but a port taken on ::1 fails the start as one taken on IPv4 does.
    if (hasIpv6Loopback()) {
      auto v6 = newServer();
      if (!v6->bind_to_port("::1", port_)) listenFailed("[::1]", port_);
      servers_.push_back(std::move(v6));
    }
    // The library's stop() does nothing until its loop has marked itself
    // running, so a server destroyed at once would wait for ever: wait for
    // each loop to start (or to have ended) before handing the server out.
    ended_ = std::make_unique<std::atomic<bool>[]>(servers_.size());
    for (size_t i = 0; i < servers_.size(); ++i) {
      threads_.emplace_back([server = servers_[i].get(), ended = &ended_[i]] {
        server->listen_after_bind();
        ended->store(true);
      });
    }
    for (size_t i = 0; i < servers_.size(); ++i) {
      while (!servers_[i]->is_running() && !ended_[i].load()) std::this_thread::yield();
    }
  }

  ~Impl() {
    for (auto& s : servers_) s->stop();
    for (auto& t : threads_) t.join();
  }

  [[nodiscard]] uint16_t port() const { return port_; }

 private:
  [[noreturn]] static void listenFailed(std::string_view address, uint16_t port) {
    throw Errorf(Code::kIo, "unable to listen on {}:{}: {}", address, port,
                 platform::win32::ErrorText(static_cast<unsigned long>(WSAGetLastError())));
  }

  std::unique_ptr<httplib::Server> newServer() {
    auto s = std::make_unique<httplib::Server>();
    s->new_task_queue = [] { return new httplib::ThreadPool(kThreadsPerServer); };
    s->set_keep_alive_timeout(kIdleTimeoutSeconds);
    s->set_pre_routing_handler([this](const httplib::Request& r, httplib::Response& res) {
      answer(r, res);
      return httplib::Server::HandlerResponse::Handled;
    });
    // The library answers a Range header that its own reader can't take
    // (another unit, spaces, a number past 64 bits, "bytes=5-2") with 416
    // before any handler runs, and so before the router's checks: such a
    // request goes to the handler after all, as on Linux. The handler's own
    // 416 carries Content-Range and is left alone.
    s->set_error_handler(httplib::Server::HandlerWithResponse(
        [this](const httplib::Request& r, httplib::Response& res) {
          if (res.status != 416 || res.has_header("Content-Range")) {
            return httplib::Server::HandlerResponse::Unhandled;
          }
          answer(r, res);
          return httplib::Server::HandlerResponse::Handled;
        }));
    return s;
  }

  void answer(const httplib::Request& r, httplib::Response& res) {
    // The handler answers ranges itself; the library must not cut the answer
    // again. (The request object is the library's own, not a constant.)
    const_cast<httplib::Request&>(r).ranges.clear();
    HttpRequest req;
    req.method = r.method;
    ReadTarget(req, r.target);
    for (const auto& [name, value] : r.headers) req.headers.emplace_back(name, value);
    req.query = queryOf(r.target);
    std::optional<HttpResponse> out = handler_(req);
    if (!out) {
      // The library can't drop a connection unanswered: close it after an
      // empty error instead.
      res.status = 500;
      res.set_header("Connection", "close");
      return;
    }
    res.status = out->status;
    for (const auto& [name, value] : out->headers) res.set_header(name.c_str(), value);
    if (out->static_body) {
      res.body.assign(reinterpret_cast<const char*>(out->static_body->data()),
                      out->static_body->size());
    } else {
      res.body = std::move(out->body);
    }
  }

  HttpHandler handler_;
  uint16_t port_ = 0;
  std::vector<std::unique_ptr<httplib::Server>> servers_;
  std::unique_ptr<std::atomic<bool>[]> ended_;  // one for each server's loop
  std::vector<std::thread> threads_;
};

HttpServer::HttpServer(uint16_t port, HttpHandler handler)
    : impl_(std::make_unique<Impl>(port, std::move(handler))) {}

HttpServer::~HttpServer() = default;

uint16_t HttpServer::port() const { return impl_->port(); }

}  // namespace pomly::stats
