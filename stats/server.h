// The statistics web report: serves the page and its files on the loopback
// interface until the program is interrupted or terminated.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "internal/timeutil/clock.h"
#include "stats/http_server.h"
#include "stats/page.h"
#include "store/db.h"

namespace pomly::stats {

// True when a Host header names this machine's loopback interface, with or
// without a port: "localhost" (or a name under ".localhost"), an IPv4 address
// in 127.0.0.0/8, or "[::1]". Anything else may be a name that a foreign web
// page pointed at this machine (DNS rebinding) and gets 403.
[[nodiscard]] bool IsLoopbackHost(std::string_view host);

// The request router. 400 for a target it can't read or several Host
// headers; 403 for a foreign host (in the Host header, or in an absolute-form
// target, which stands in for it), and for a request that a browser marks as
// coming from another site ("Sec-Fetch-Site: cross-site") unless it is a
// top-level navigation (following a link: "Sec-Fetch-Mode: navigate", and
// "Sec-Fetch-Dest: document" when sent). Then "/web" and every path below it
// go to the static file handler, every other path to the page.
class Router {
 public:
  explicit Router(Page& page) : page_(page) {}
  [[nodiscard]] std::optional<HttpResponse> operator()(const HttpRequest& req) const;

 private:
  Page& page_;
};

// Serves the statistics of store on port of the loopback interface, each page
// computed from the store afresh: prints "starting server on port: <port>" as
// an info line and the address to open, then serves until an interrupt or
// terminate signal arrives. From the signal on, new and waiting requests are
// abandoned; it returns once the requests in flight have finished, and when
// they haven't within half a second (a long or hanging computation), ends the
// process on the spot with status 0 instead. The store must be open and is
// left open for the caller to close. Throws pomly::Error (kInvalid) "invalid
// port <port>: ..." for a port of 0 or above 65535, the server's error when
// it can't listen (the port is in use), or the template's parse error. The
// pages show where the user stands with daily_goal (Page).
void Server(store::DB& store, uint64_t port, const timeutil::Clock& clock = timeutil::RealClock(),
            std::optional<models::DailyGoal> daily_goal = std::nullopt);

}  // namespace pomly::stats
