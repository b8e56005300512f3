// A small HTTP/1.1 server on the loopback interface for tests of code that
// makes requests: each request's path goes to a handler that says how to
// answer, including not at all. Compiled into the unit tests only.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace pomly::platform {

class TestHttpServer {
 public:
  struct Response {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Send the status line and headers (announcing a body of body_length
    // bytes), then nothing more until the server stops.
    bool stall_after_headers = false;
    long body_length = 0;
    // Read the request and never answer.
    bool never_answer = false;
  };
  struct Request {
    std::string path;     // with its query
    std::string address;  // the server's own, as address() gives it
  };
  // Gets each request and gives the answer. Called on the connection's own thread.
  using Handler = std::function<Response(const Request& request)>;

  // A 302 answer pointing at location.
  [[nodiscard]] static Response Redirect(std::string location, int status = 302);

  // Listens on 127.0.0.1 at a port the system picks. Throws std::runtime_error
  // when it can't.
  explicit TestHttpServer(Handler handler);
  // Stops listening, ends every connection (stalled ones too) and waits for them.
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  [[nodiscard]] int port() const { return port_; }
  // "http://127.0.0.1:<port>".
  [[nodiscard]] std::string address() const;
  // Connections accepted so far, whether or not a request came.
  [[nodiscard]] int connections() const { return connections_.load(); }
  // The paths requested so far, in order.
  [[nodiscard]] std::vector<std::string> paths() const;
  // The heads (request line and headers) of the requests so far, in order.
  [[nodiscard]] std::vector<std::string> heads() const;

  // A port on 127.0.0.1 where nothing listens (one just closed).
  [[nodiscard]] static int ClosedPort();

 private:
  void acceptLoop();
  void serve(int fd);

  Handler handler_;
  int listen_fd_ = -1;
  int stop_fds_[2] = {-1, -1};  // a pipe (Windows: a socket pair): readable once the server stops
  int port_ = 0;
  std::atomic<int> connections_{0};
  mutable std::mutex mu_;
  std::vector<std::string> paths_;
  std::vector<std::string> heads_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

}  // namespace pomly::platform
