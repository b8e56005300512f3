// A small HTTP/1.1 server for the statistics page: it listens on the loopback
// interface only and hands every request, whatever its method, to one handler
// on a pool of threads. The same server, over a library compiled into the
// program, runs on every system; the handlers never see the library.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "stats/http_request.h"

namespace pomly::stats {

struct HttpResponse {
  int status = 200;
  // Headers besides Content-Length, which the server sets. The body of an
  // answer to HEAD is given too (its length is sent), but not sent.
  std::vector<std::pair<std::string, std::string>> headers;
  // The body: either text owned by the response, or bytes that outlive the
  // server (the embedded files); static_body wins when it is set.
  std::string body;
  std::optional<std::span<const std::byte>> static_body;
};

// Answers one request. nullopt abandons it: an empty 500 goes back and the
// connection is closed. Ranges are the handler's to answer: its answer goes
// out as it is, whatever the Range header says. The handler runs on the
// server's threads, several at once, and must not throw.
using HttpHandler = std::function<std::optional<HttpResponse>(const HttpRequest&)>;

class HttpServer {
 public:
  // Listens on 127.0.0.1 and, where the system has IPv6, on ::1 at port (0
  // picks a free port, the same on both), and serves until destroyed. Throws
  // pomly::Error kIo "unable to listen on <address>:<port>: <reason>" when an
  // address can't be taken (e.g. the port is in use).
  HttpServer(uint16_t port, HttpHandler handler);
  // Stops listening, lets requests being handled finish and closes every
  // connection.
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // The port being listened on.
  [[nodiscard]] uint16_t port() const;

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace pomly::stats
