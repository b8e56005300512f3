// One HTTP GET that follows redirects and tells where it ended: the release
// check's way of finding the latest release, whose address the release host
// gives only as the target of a redirect. libcurl does the exchange; it is
// loaded on the first request (shared_library.h), so that runs which make no
// request never load it or the TLS libraries beneath it.
#pragma once

#include <chrono>
#include <string>

namespace pomly::platform {

struct HttpRequest {
  // An absolute http or https address. Redirects are followed only to
  // addresses of this same scheme.
  std::string url;
  // The whole exchange, redirects included, must end within this time.
  std::chrono::nanoseconds time_limit{std::chrono::seconds(10)};
  // Redirects followed at most; the response that would be one more is an error.
  long max_redirects = 10;
};

// Sends a GET request for request.url, without headers of the program's own,
// and follows redirects (any 3xx response with a Location) as request allows.
// Reads the final response's status line and headers but none of its body;
// the status is not looked at. Returns the address of the final request.
// Safe to call from any thread; sends no signals (the time limit works
// without SIGALRM).
//
// Throws pomly::Error: kNotFound when libcurl can't be loaded; kTimeout when
// the time limit passed; kIo for every other failure (no connection, too many
// redirects, a redirect to another scheme, a malformed address), with
// libcurl's reason in the text.
[[nodiscard]] std::string HttpFinalAddress(const HttpRequest& request);

}  // namespace pomly::platform
