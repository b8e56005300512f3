#include "stats/http_request.h"

#include <algorithm>
#include <cctype>

namespace pomly::stats {
namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// s with each "%XX" turned into its byte (and with plus_is_space, each "+"
// into a space); a "%" not followed by two hex digits stays as it is.
std::string percentDecoded(std::string_view s, bool plus_is_space = false) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (plus_is_space && s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 &&
               hexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The length of the scheme that starts s and is followed by "://" (RFC 3986:
// a letter, then letters, digits, "+", "-" or "."), or 0 when there is none.
std::size_t schemeLength(std::string_view s) {
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return 0;
  std::size_t n = 1;
  while (n < s.size() && (std::isalnum(static_cast<unsigned char>(s[n])) || s[n] == '+' ||
                          s[n] == '-' || s[n] == '.')) {
    ++n;
  }
  return s.substr(n, 3) == "://" ? n : 0;
}

}  // namespace

std::optional<std::string_view> HttpRequest::Query(std::string_view name) const {
  for (const auto& [key, value] : query) {
    if (key == name) return value;
  }
  return std::nullopt;
}

std::optional<std::string_view> HttpRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equalsIgnoringCase(key, name)) return value;
  }
  return std::nullopt;
}

int HttpRequest::HeaderCount(std::string_view name) const {
  int n = 0;
  for (const auto& [key, value] : headers) n += equalsIgnoringCase(key, name) ? 1 : 0;
  return n;
}

void ReadTarget(HttpRequest& req, std::string target) {
  req.target = std::move(target);
  req.path.clear();
  req.authority.reset();
  std::string_view rest = req.target;
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.empty()) return;
  if (rest.front() != '/') {
    // The absolute form: only http names this server (https can't reach a
    // plain listener), and a user name before the host is refused, so that
    // "http://127.0.0.1@example.com/" can't pass for a loopback name.
    const std::size_t scheme = schemeLength(rest);
    if (scheme == 0 || !equalsIgnoringCase(rest.substr(0, scheme), "http")) return;
    rest.remove_prefix(scheme + 3);
    const std::size_t slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    if (authority.empty() || authority.find('@') != std::string_view::npos) return;
    req.authority = std::string(authority);
    rest = slash == std::string_view::npos ? "/" : rest.substr(slash);
  }
  req.path = CleanPath(percentDecoded(rest));
}

std::vector<std::pair<std::string, std::string>> ReadQuery(std::string_view target) {
  std::vector<std::pair<std::string, std::string>> query;
  const std::size_t mark = target.find('?');
  if (mark == std::string_view::npos) return query;
  std::string_view rest = target.substr(mark + 1);
  rest = rest.substr(0, rest.find('#'));
  while (!rest.empty()) {
    const std::string_view pair = rest.substr(0, rest.find('&'));
    rest.remove_prefix(std::min(rest.size(), pair.size() + 1));
    if (pair.empty()) continue;
    const std::size_t eq = pair.find('=');
    query.emplace_back(
        percentDecoded(pair.substr(0, eq), true),
        eq == std::string_view::npos ? "" : percentDecoded(pair.substr(eq + 1), true));
  }
  return query;
}

std::string CleanPath(std::string_view path) {
  std::vector<std::string_view> segments;
  bool folder = false;  // the path ends at a folder: a final "/" is kept
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    const std::string_view seg = path.substr(start, slash - start);
    const bool last = slash == path.size();
    if (seg == "..") {
      if (!segments.empty()) segments.pop_back();
      folder = last;
    } else if (seg.empty() || seg == ".") {
      folder = last;
    } else {
      segments.push_back(seg);
      folder = false;
    }
    start = slash + 1;
  }
  std::string out;
  for (const std::string_view seg : segments) {
    out += '/';
    out += seg;
  }
  if (out.empty() || folder) out += '/';
  return out;
}

}  // namespace pomly::stats
