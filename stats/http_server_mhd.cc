// HttpServer over libmicrohttpd, loaded with dlopen when the first server
// starts. This file is the server's seam to the operating system: it makes
// the loopback listening sockets itself, so that a port in use is reported
// with the system's reason, and hands them to one daemon each.
#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "internal/errors/error.h"
#include "internal/platform/shared_library.h"
#include "stats/http_server.h"

namespace pomly::stats {
namespace {

// The functions of the library, looked up once.
struct Mhd {
  platform::SharedLibrary lib{"libmicrohttpd.so.12", "libmicrohttpd.so"};
  decltype(&::MHD_start_daemon) start_daemon = POMLY_LIBRARY_FUNCTION(lib, MHD_start_daemon);
  decltype(&::MHD_stop_daemon) stop_daemon = POMLY_LIBRARY_FUNCTION(lib, MHD_stop_daemon);
  decltype(&::MHD_get_connection_values) get_connection_values =
      POMLY_LIBRARY_FUNCTION(lib, MHD_get_connection_values);
  decltype(&::MHD_create_response_from_buffer) create_response_from_buffer =
      POMLY_LIBRARY_FUNCTION(lib, MHD_create_response_from_buffer);
  decltype(&::MHD_create_response_from_buffer_with_free_callback_cls)
      create_response_from_buffer_with_free_callback_cls =
          POMLY_LIBRARY_FUNCTION(lib, MHD_create_response_from_buffer_with_free_callback_cls);
  decltype(&::MHD_add_response_header) add_response_header =
      POMLY_LIBRARY_FUNCTION(lib, MHD_add_response_header);
  decltype(&::MHD_queue_response) queue_response = POMLY_LIBRARY_FUNCTION(lib, MHD_queue_response);
  decltype(&::MHD_destroy_response) destroy_response =
      POMLY_LIBRARY_FUNCTION(lib, MHD_destroy_response);
};

// Loads the library on first use; a failed load is tried again next time.
const Mhd& mhd() {
  static std::mutex mu;
  static std::unique_ptr<Mhd> loaded;
  std::lock_guard lock(mu);
  if (!loaded) loaded = std::make_unique<Mhd>();
  return *loaded;
}

// Threads per daemon. Page requests compute one at a time anyway; the others
// keep the page's files flowing meanwhile.
constexpr unsigned kThreadsPerDaemon = 4;
// Seconds an idle kept-alive connection is held open.
constexpr unsigned kIdleTimeoutSeconds = 60;

// A listening socket, closed when dropped unless a daemon took it.
class Listener {
 public:
  Listener() = default;
  explicit Listener(int fd) : fd_(fd) {}
  Listener(Listener&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Listener& operator=(Listener&& o) noexcept {
    std::swap(fd_, o.fd_);
    return *this;
  }
  ~Listener() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int fd() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

[[noreturn]] void listenFailed(std::string_view address, uint16_t port, int err) {
  throw Errorf(Code::kIo, "unable to listen on {}:{}: {}", address, port, std::strerror(err));
}

// Binds a socket of the family to the loopback address and port and listens.
// With absent_ok, a system without that family or address gives nullopt.
std::optional<Listener> listenLoopback(int family, uint16_t port, bool absent_ok) {
  const std::string_view shown = family == AF_INET ? "127.0.0.1" : "[::1]";
  Listener sock(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (sock.fd() < 0) {
    if (absent_ok && (errno == EAFNOSUPPORT || errno == EPROTONOSUPPORT)) return std::nullopt;
    listenFailed(shown, port, errno);
  }
  const int one = 1;
  // Lets a restarted server take its port while old connections linger in
  // TIME_WAIT; a port another socket listens on stays refused.
  ::setsockopt(sock.fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  int rc;
  if (family == AF_INET) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    rc = ::bind(sock.fd(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } else {
    ::setsockopt(sock.fd(), IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    sockaddr_in6 addr{};
    addr.sin6_family = AF_INET6;
    addr.sin6_port = htons(port);
    addr.sin6_addr = in6addr_loopback;
    rc = ::bind(sock.fd(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  }
  if (rc != 0) {
    if (absent_ok && (errno == EADDRNOTAVAIL || errno == EAFNOSUPPORT)) return std::nullopt;
    listenFailed(shown, port, errno);
  }
  if (::listen(sock.fd(), SOMAXCONN) != 0) listenFailed(shown, port, errno);
  return sock;
}

uint16_t boundPort(int fd) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
  if (addr.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
  return ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
}

// Appends each query parameter or header field to the list of pairs at cls.
MHD_Result collectPairs(void* cls, MHD_ValueKind /*kind*/, const char* key, const char* value) {
  auto* pairs = static_cast<std::vector<std::pair<std::string, std::string>>*>(cls);
  pairs->emplace_back(key != nullptr ? key : "", value != nullptr ? value : "");
  return MHD_YES;
}

void freeOwnedBody(void* cls) { delete static_cast<std::string*>(cls); }

// What the server keeps of a request between the library's calls: the
// request target as it came, before the library decodes it and cuts off the
// query, and whether the first call has been seen (see answer).
struct RequestState {
  std::string target;
  bool started = false;
};

// Called once per request when its request line has been read; the library
// hands what it returns to each call of answer and to requestCompleted.
void* newRequest(void* /*cls*/, const char* uri, MHD_Connection* /*c*/) {
  return new RequestState{uri != nullptr ? uri : "", false};
}

void requestCompleted(void* /*cls*/, MHD_Connection* /*c*/, void** req_cls,
                      MHD_RequestTerminationCode /*code*/) {
  delete static_cast<RequestState*>(*req_cls);
  *req_cls = nullptr;
}

}  // namespace

class HttpServer::Impl {
 public:
  Impl(uint16_t port, HttpHandler handler) : handler_(std::move(handler)), mhd_(mhd()) {
    // Both addresses are taken before either serves, so that a port in use
    // on one of them fails the whole start.
    Listener v4 = *listenLoopback(AF_INET, port, false);
    port_ = boundPort(v4.fd());
    std::optional<Listener> v6 = listenLoopback(AF_INET6, port_, true);
    try {
      start(std::move(v4));
      if (v6) start(std::move(*v6));
    } catch (...) {
      stop();
      throw;
    }
  }

  ~Impl() { stop(); }

  [[nodiscard]] uint16_t port() const { return port_; }

 private:
  void start(Listener sock) {
    MHD_Daemon* d = mhd_.start_daemon(
        MHD_USE_AUTO_INTERNAL_THREAD, 0, nullptr, nullptr, &Impl::answer, this,
        MHD_OPTION_LISTEN_SOCKET, static_cast<MHD_socket>(sock.fd()), MHD_OPTION_THREAD_POOL_SIZE,
        kThreadsPerDaemon, MHD_OPTION_CONNECTION_TIMEOUT, kIdleTimeoutSeconds,
        MHD_OPTION_URI_LOG_CALLBACK, &newRequest, nullptr, MHD_OPTION_NOTIFY_COMPLETED,
        &requestCompleted, nullptr, MHD_OPTION_END);
    if (d == nullptr) {
      throw Errorf(Code::kIo, "unable to start the server on port {}", port_);
    }
    sock.Release();  // the daemon closes it when it stops
    daemons_.push_back(d);
  }

  void stop() {
    for (MHD_Daemon* d : daemons_) mhd_.stop_daemon(d);
    daemons_.clear();
  }

  // Called by the library for each request: a first time when its headers
  // have arrived, then once per piece of its body, then once more. Every
  // method is answered alike: bodies are read and ignored, and the answer
  // goes out on the last call.
  static MHD_Result answer(void* cls, MHD_Connection* c, const char* /*url*/, const char* method,
                           const char* /*version*/, const char* /*upload_data*/,
                           size_t* upload_data_size, void** req_cls) {
    auto* state = static_cast<RequestState*>(*req_cls);
    if (state == nullptr) return MHD_NO;
    if (!state->started) {
      state->started = true;
      return MHD_YES;
    }
    if (*upload_data_size != 0) {
      *upload_data_size = 0;
      return MHD_YES;
    }
    auto* self = static_cast<Impl*>(cls);
    const Mhd& m = self->mhd_;

    HttpRequest req;
    req.method = method;
    ReadTarget(req, state->target);
    m.get_connection_values(c, MHD_HEADER_KIND, &collectPairs, &req.headers);
    m.get_connection_values(c, MHD_GET_ARGUMENT_KIND, &collectPairs, &req.query);

    std::optional<HttpResponse> res = self->handler_(req);
    if (!res) return MHD_NO;  // abandon: the connection is closed

    MHD_Response* r;
    if (res->static_body) {
      r = m.create_response_from_buffer(res->static_body->size(),
                                        const_cast<std::byte*>(res->static_body->data()),
                                        MHD_RESPMEM_PERSISTENT);
    } else {
      auto* body = new std::string(std::move(res->body));
      r = m.create_response_from_buffer_with_free_callback_cls(body->size(), body->data(),
                                                               &freeOwnedBody, body);
      if (r == nullptr) delete body;
    }
    if (r == nullptr) return MHD_NO;
    for (const auto& [name, value] : res->headers) {
      m.add_response_header(r, name.c_str(), value.c_str());
    }
    const MHD_Result queued = m.queue_response(c, static_cast<unsigned>(res->status), r);
    m.destroy_response(r);
    return queued;
  }

  HttpHandler handler_;
  const Mhd& mhd_;
  uint16_t port_ = 0;
  std::vector<MHD_Daemon*> daemons_;
};

HttpServer::HttpServer(uint16_t port, HttpHandler handler)
    : impl_(std::make_unique<Impl>(port, std::move(handler))) {}

HttpServer::~HttpServer() = default;

uint16_t HttpServer::port() const { return impl_->port(); }

}  // namespace pomly::stats
