// HttpServer over cpp-httplib, compiled in: one library server per loopback
// address, each with a thread that accepts and a pool of threads that serve
// connections. Every request goes to the handler before the library's own
// routing, whatever its method; the library has no routes of its own.
#include "stats/http_server.h"

#include <httplib.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "internal/platform/loopback.h"

namespace pomly::stats {
namespace {

// Threads per address. A connection holds its thread while it is kept alive,
// so there are enough for a browser's connections and a few programs', and
// pages asked for at once are computed side by side.
constexpr unsigned kThreadsPerServer = 16;
// Seconds an idle kept-alive connection is held open, and how many requests
// one connection may carry.
constexpr time_t kIdleTimeoutSeconds = 60;
constexpr size_t kRequestsPerConnection = 1000;

// Whether the library answers a request's ranges itself: it reads a Range
// header of the bytes unit and would cut the handler's answer again. The
// handler answers ranges (or, for the page, ignores them) on its own.
bool libraryWouldCut(const httplib::Request& r) { return !r.ranges.empty(); }

// The request as the handler sees it.
HttpRequest requestOf(const httplib::Request& r) {
  HttpRequest req;
  req.method = r.method;
  ReadTarget(req, r.target);
  req.query = ReadQuery(r.target);
  for (const auto& [name, value] : r.headers) {
    // The library adds the connection's addresses as headers of its own.
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
        name == "LOCAL_PORT") {
      continue;
    }
    req.headers.emplace_back(name, value);
  }
  return req;
}

}  // namespace

class HttpServer::Impl {
 public:
  Impl(uint16_t port, HttpHandler handler) : handler_(std::move(handler)) {
    // Both addresses are taken before either serves, so that a port in use
    // on one of them fails the whole start; the search names the address
    // and the system's reason.
    const platform::LoopbackPort found = platform::FindLoopbackPort(port);
    port_ = found.port;
    bind("127.0.0.1", "127.0.0.1");
    if (found.ipv6) bind("::1", "[::1]");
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
  void bind(const std::string& address, std::string_view shown) {
    auto s = std::make_unique<httplib::Server>();
    s->new_task_queue = [] { return new httplib::ThreadPool(kThreadsPerServer); };
    s->set_socket_options(
        [](auto sock) { platform::SetListenerOptions(static_cast<std::uintptr_t>(sock)); });
    // The library writes an answer's head and body apart: without this the
    // body would wait for the client's delayed acknowledgement of the head.
    s->set_tcp_nodelay(true);
    s->set_keep_alive_timeout(kIdleTimeoutSeconds);
    s->set_keep_alive_max_count(kRequestsPerConnection);
    // A request whose ranges the library would apply is answered here and
    // then left unhandled: with no routes, the library sends the answer as
    // it stands. Every other request is answered and handled here.
    s->set_pre_routing_handler([this](const httplib::Request& r, httplib::Response& res) {
      answer(r, res, libraryWouldCut(r));
      return libraryWouldCut(r) ? httplib::Server::HandlerResponse::Unhandled
                                : httplib::Server::HandlerResponse::Handled;
    });
    // The library answers a Range header that its own reader can't take
    // (another unit, spaces, a number past 64 bits, "bytes=5-2") with 416
    // before any handler runs, and so before the router's checks: such a
    // request goes to the handler after all. The handler's own answers,
    // errors included, are left as they are; leaving the error unhandled
    // keeps the library from applying ranges to it.
    s->set_error_handler(httplib::Server::HandlerWithResponse(
        [this](const httplib::Request& r, httplib::Response& res) {
          if (res.status == 416 && !res.has_header("Content-Range")) {
            answer(r, res, true);
          }
          return httplib::Server::HandlerResponse::Unhandled;
        }));
    if (!s->bind_to_port(address, port_)) throw platform::ListenError(shown, port_);
    servers_.push_back(std::move(s));
  }

  // Fills res with the handler's answer to r. The library sets the length
  // of the answers it handles; of the others, set_length has it set here.
  void answer(const httplib::Request& r, httplib::Response& res, bool set_length) {
    std::optional<HttpResponse> out = handler_(requestOf(r));
    if (!out) {
      // The library can't drop a connection unanswered: close it after an
      // empty error instead.
      res.status = 500;
      res.set_header("Connection", "close");
      res.set_header("Content-Length", "0");
      return;
    }
    res.status = out->status;
    for (const auto& [name, value] : out->headers) res.set_header(name, value);
    if (out->static_body) {
      res.body.assign(reinterpret_cast<const char*>(out->static_body->data()),
                      out->static_body->size());
    } else {
      res.body = std::move(out->body);
    }
    if (set_length) res.set_header("Content-Length", std::to_string(res.body.size()));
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
