#include "stats/server.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <utility>

#include "internal/errors/error.h"
#include "internal/platform/process_exit.h"
#include "internal/platform/signals.h"
#include "internal/ui/print.h"
#include "stats/static_handler.h"

namespace pomly::stats {
namespace {

bool isIPv4Loopback(std::string_view host) {
  int parts = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = host.find('.', start);
    const std::string_view part =
        host.substr(start, dot == std::string_view::npos ? host.npos : dot - start);
    if (part.empty() || part.size() > 3) return false;
    int value = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    if (value > 255 || (parts == 0 && value != 127)) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts == 4;
}

// How long a signalled server waits for the requests in flight before the
// process ends on the spot: a page computation can take long, or hang on a
// store that doesn't answer, and an interrupt must still end the program at
// once.
constexpr std::chrono::milliseconds kStopLimit{500};

// Stops server, letting requests in flight finish within kStopLimit; past it,
// ends the process with status 0, as the interrupt or terminate signal ends
// the command, without waiting for the threads that still compute.
void stopWithin(std::unique_ptr<HttpServer> server) {
  std::promise<void> stopped;
  std::future<void> done = stopped.get_future();
  std::thread stopper([&server, &stopped] {
    server.reset();
    stopped.set_value();
  });
  if (done.wait_for(kStopLimit) != std::future_status::ready) platform::Exit(0);
  stopper.join();
}

HttpResponse plainText(int status, std::string body) {
  HttpResponse res;
  res.status = status;
  res.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
  res.body = std::move(body);
  return res;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// True for a request that a browser made for a page of another site and that
// isn't that page following a link or a form into this one: an image,
// script, style sheet, frame or fetch() of a foreign page. The report may be
// linked to, but a foreign page must not load it (and time its computation,
// or read it through a misconfigured client) from the inside. Requests
// without the header (older browsers, other programs) are let through.
bool crossSiteEmbedded(const HttpRequest& req) {
  const auto site = req.Header("Sec-Fetch-Site");
  if (!site || !equalsIgnoringCase(*site, "cross-site")) return false;
  const auto mode = req.Header("Sec-Fetch-Mode");
  if (!mode || !equalsIgnoringCase(*mode, "navigate")) return true;
  // A frame navigates too, but inside the foreign page.
  const auto dest = req.Header("Sec-Fetch-Dest");
  return dest && !equalsIgnoringCase(*dest, "document");
}

}  // namespace

bool IsLoopbackHost(std::string_view host) {
  if (host.substr(0, 1) == "[") {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    const std::string_view rest = host.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') return false;
    return host.substr(1, close - 1) == "::1";
  }
  if (const std::size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    host = host.substr(0, colon);
  }
  std::string name(host);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!name.empty() && name.back() == '.') name.pop_back();  // the absolute form "localhost."
  if (name == "localhost" ||
      (name.size() > 10 && name.compare(name.size() - 10, 10, ".localhost") == 0)) {
    return true;
  }
  return isIPv4Loopback(name);
}

std::optional<HttpResponse> Router::operator()(const HttpRequest& req) const {
  if (req.path.empty() || req.HeaderCount("Host") > 1) {
    return plainText(400, "400 bad request\n");
  }
  // An absolute-form target names the host in place of the Host header
  // (which the server must then ignore). Browsers always send Host; a request
  // without one comes from a program on this machine, which the loopback
  // listener already restricts.
  const std::optional<std::string_view> host =
      req.authority ? std::optional<std::string_view>(*req.authority) : req.Header("Host");
  if (host && !IsLoopbackHost(*host)) {
    return plainText(403, "403 forbidden: open the page through 127.0.0.1 or localhost\n");
  }
  if (crossSiteEmbedded(req)) {
    return plainText(403, "403 forbidden: the page can't be loaded from another site\n");
  }
  if (req.path == "/web" || req.path.rfind("/web/", 0) == 0) return ServeStatic(req);
  return page_.ServeHTTP(req);
}

void Server(store::DB& store, uint64_t port, const timeutil::Clock& clock,
            std::optional<models::DailyGoal> daily_goal) {
  if (port == 0 || port > 65535) {
    throw Errorf(Code::kInvalid, "invalid port {}: choose a port from 1 to 65535", port);
  }
  Page page(store, clock, std::move(daily_goal));
  const Router router(page);
  // Watch for Ctrl-C before serving, so that no signal slips through.
  auto& hub = platform::Signals();
  const auto signals = hub.Subscribe();
  struct Unsubscribe {
    platform::SignalHub& hub;
    const std::shared_ptr<platform::SignalQueue>& q;
    ~Unsubscribe() { hub.Unsubscribe(q); }
  } unsubscribe{hub, signals};

  // Once a signal has come, requests still arriving or waiting for a thread
  // are abandoned unanswered rather than computed.
  std::atomic<bool> stopping{false};
  auto server = std::make_unique<HttpServer>(static_cast<uint16_t>(port),
                                             [&router, &stopping](const HttpRequest& req) {
                                               return stopping.load() ? std::nullopt : router(req);
                                             });
  ui::PrintInfo(fmt::format("starting server on port: {}", port));
  ui::PrintInfo(fmt::format("open http://127.0.0.1:{}/", port));
  // Serve until interrupted or terminated.
  while (signals->Wait() == platform::Signal::kSettled) {
  }
  stopping.store(true);
  stopWithin(std::move(server));
}

}  // namespace pomly::stats
