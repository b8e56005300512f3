// The HTTP GET of http_client.h over libcurl, loaded on first use. libcurl
// follows the redirects itself; a header callback ends the exchange once the
// final response's headers are in, so that its body is never read (a release
// page is large, and a host that stalls after the headers must not run the
// check into its time limit).
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <string_view>

#include "internal/errors/error.h"
#include "internal/platform/http_client.h"
#include "internal/platform/shared_library.h"
#include "internal/text/text.h"

namespace pomly::platform {
namespace {

// The Windows program has libcurl linked in (with Schannel for TLS).
#ifdef _WIN32
#define POMLY_CURL_FUNCTION(lib, fn) &::fn
#else
#define POMLY_CURL_FUNCTION(lib, fn) POMLY_LIBRARY_FUNCTION(lib, fn)
#endif

// The libcurl functions in use, looked up once. curl_global_init runs here,
// before any handle exists, because it is not safe to run beside other
// libcurl calls on every platform.
struct CurlApi {
#ifndef _WIN32
  SharedLibrary lib{"libcurl.so.4", "libcurl.so"};
#endif
  decltype(&::curl_global_init) global_init = POMLY_CURL_FUNCTION(lib, curl_global_init);
  decltype(&::curl_easy_init) easy_init = POMLY_CURL_FUNCTION(lib, curl_easy_init);
  decltype(&::curl_easy_setopt) easy_setopt = POMLY_CURL_FUNCTION(lib, curl_easy_setopt);
  decltype(&::curl_easy_perform) easy_perform = POMLY_CURL_FUNCTION(lib, curl_easy_perform);
  decltype(&::curl_easy_getinfo) easy_getinfo = POMLY_CURL_FUNCTION(lib, curl_easy_getinfo);
  decltype(&::curl_easy_cleanup) easy_cleanup = POMLY_CURL_FUNCTION(lib, curl_easy_cleanup);
  decltype(&::curl_easy_strerror) easy_strerror = POMLY_CURL_FUNCTION(lib, curl_easy_strerror);

  CurlApi() {
    if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      throw Error("unable to initialise libcurl", Code::kIo);
    }
  }
};

// Throws when libcurl can't be loaded; a later call tries again.
const CurlApi& curl() {
  static const CurlApi* api = new CurlApi;  // never destroyed, like the library
  return *api;
}

// What the header callback learns about the response being received.
struct Exchange {
  const CurlApi* api = nullptr;
  CURL* easy = nullptr;
  bool location = false;       // this response carries a non-empty Location
  bool final_headers = false;  // the final response's headers are complete
};

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), s.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

// Called by libcurl for every header line of every response, status line and
// the blank line that ends the headers included. At the end of a response
// that libcurl will follow (a 3xx with a Location) or of an interim 1xx it
// lets the exchange go on; at the end of any other, the final one, it stops
// the transfer before the body: returning less than it was given makes
// libcurl end with CURLE_WRITE_ERROR, which final_headers marks as success.
size_t onHeader(char* buffer, size_t size, size_t count, void* data) {
  auto* exchange = static_cast<Exchange*>(data);
  const size_t n = size * count;
  const std::string_view line(buffer, n);
  if (line.starts_with("HTTP/")) {
    exchange->location = false;
  } else if (startsWithNoCase(line, "location:")) {
    exchange->location = !text::TrimSpace(line.substr(9)).empty();
  } else if (text::TrimSpace(line).empty()) {
    long status = 0;
    exchange->api->easy_getinfo(exchange->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 100 && status < 200) return n;
    if (status >= 300 && status < 400 && exchange->location) return n;
    exchange->final_headers = true;
    return 0;
  }
  return n;
}

// Keeps the body away from standard output, should libcurl ever pass one on.
size_t discardBody(char*, size_t size, size_t count, void*) { return size * count; }

std::string schemeOf(std::string_view url) {
  const size_t end = url.find("://");
  if (end == std::string_view::npos || end == 0) {
    throw Errorf(Code::kIo, "HTTP request to {} failed: the address has no scheme", url);
  }
  std::string scheme(url.substr(0, end));
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme;
}

}  // namespace

std::string HttpFinalAddress(const HttpRequest& request) {
  const std::string scheme = schemeOf(request.url);
  const CurlApi& api = curl();
  std::unique_ptr<CURL, decltype(api.easy_cleanup)> easy(api.easy_init(), api.easy_cleanup);
  if (!easy) throw Error("unable to start an HTTP request", Code::kIo);

  using Millis = std::chrono::duration<long, std::milli>;
  // Rounded up, and never 0, which would mean no limit at all.
  const long limit_ms = std::max(1L, std::chrono::ceil<Millis>(request.time_limit).count());
  Exchange exchange{&api, easy.get()};
  char reason[CURL_ERROR_SIZE] = {};
  CURL* h = easy.get();
  api.easy_setopt(h, CURLOPT_URL, request.url.c_str());
  api.easy_setopt(h, CURLOPT_HTTPGET, 1L);
  api.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);  // other threads run; the limit must not use SIGALRM
  api.easy_setopt(h, CURLOPT_TIMEOUT_MS, limit_ms);
  api.easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  api.easy_setopt(h, CURLOPT_MAXREDIRS, request.max_redirects);
  api.easy_setopt(h, CURLOPT_PROTOCOLS_STR, scheme.c_str());
  api.easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, scheme.c_str());
  // A proxy's CONNECT answer would otherwise look like a final response.
  api.easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  api.easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  api.easy_setopt(h, CURLOPT_HEADERDATA, &exchange);
  api.easy_setopt(h, CURLOPT_WRITEFUNCTION, discardBody);
  api.easy_setopt(h, CURLOPT_ERRORBUFFER, reason);

  const CURLcode result = api.easy_perform(h);
  if (result != CURLE_OK && !(result == CURLE_WRITE_ERROR && exchange.final_headers)) {
    const std::string why = reason[0] != '\0' ? reason : api.easy_strerror(result);
    const Code code = result == CURLE_OPERATION_TIMEDOUT ? Code::kTimeout : Code::kIo;
    throw Errorf(code, "HTTP request to {} failed: {}", request.url, why);
  }
  const char* final_url = nullptr;
  if (api.easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &final_url) != CURLE_OK || final_url == nullptr) {
    throw Errorf(Code::kIo, "HTTP request to {} failed: no final address", request.url);
  }
  return final_url;
}

}  // namespace pomly::platform
