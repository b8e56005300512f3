// An HTTP request as the statistics page's handlers see it, and the reading
// of its request target: its path, authority and query.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pomly::stats {

struct HttpRequest {
  std::string method;
  // The request target as the request line gives it, not decoded:
  // "/web/a%20b.css?x=1", or in the absolute form "http://127.0.0.1:8080/".
  std::string target;
  // The path of the target (ReadTarget), percent-decoded and cleaned, without
  // the query: "/web/css/styles.css". Empty when the target can't be read.
  std::string path;
  // The authority of an absolute-form target ("127.0.0.1:8080"), which names
  // the host in place of the Host header; nullopt in the origin form.
  std::optional<std::string> authority;
  // Every header field, each with its name as sent; fields of one name in the
  // order received.
  std::vector<std::pair<std::string, std::string>> headers;
  // The query parameters, percent- and "+"-decoded, in the order given.
  std::vector<std::pair<std::string, std::string>> query;

  // The first value of a query parameter, or nullopt when it is absent.
  [[nodiscard]] std::optional<std::string_view> Query(std::string_view name) const;
  // The first value of a header field, its name compared without regard to
  // case, or nullopt when the request has none.
  [[nodiscard]] std::optional<std::string_view> Header(std::string_view name) const;
  // How many times the request carries the header field name.
  [[nodiscard]] int HeaderCount(std::string_view name) const;
};

// Sets req's target and, read from it, its path and authority. A target is
// read in the origin form ("/path?query") or the absolute form
// ("http://host[:port]/path?query", the scheme in any case); any other form,
// another scheme, an empty host or a user name in the authority leaves the
// path empty. The path is percent-decoded ("%XX"; a "%" not followed by two
// hex digits stays as it is), then cleaned (CleanPath), so that "//web/x" and
// "/web/./x" name what "/web/x" names; the query and a fragment are left out.
void ReadTarget(HttpRequest& req, std::string target);

// The query parameters of a target, in the order given: the text after the
// first "?" (up to a fragment) split at "&", each pair at its first "=" (a
// pair without one has the value ""), names and values percent-decoded with
// "+" read as a space. Empty pairs are skipped: "?a=1&&b" gives a="1", b="".
[[nodiscard]] std::vector<std::pair<std::string, std::string>> ReadQuery(std::string_view target);

// The path with repeated "/" collapsed, "." segments dropped and each ".."
// taking away the segment before it, never going above the root; a final "/"
// (or a final "." or ".." segment) leaves a final "/". "//web/./css/../a" is
// "/web/a". path starts with "/".
[[nodiscard]] std::string CleanPath(std::string_view path);

}  // namespace pomly::stats
