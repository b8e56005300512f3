#include "stats/static_handler.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "internal/static/static_files.h"
#include "stats/html_escape.h"

namespace pomly::stats {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kContentTypes = {{
    {".css", "text/css; charset=utf-8"},
    {".gif", "image/gif"},
    {".html", "text/html; charset=utf-8"},
    {".ico", "image/vnd.microsoft.icon"},
    {".jpg", "image/jpeg"},
    {".js", "text/javascript; charset=utf-8"},
    {".json", "application/json"},
    {".map", "application/json"},
    {".png", "image/png"},
    {".svg", "image/svg+xml"},
    {".txt", "text/plain; charset=utf-8"},
    {".webp", "image/webp"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
}};

HttpResponse notFound() {
  HttpResponse res;
  res.status = 404;
  res.headers = {{"Content-Type", "text/plain; charset=utf-8"},
                 {"X-Content-Type-Options", "nosniff"}};
  res.body = "404 page not found\n";
  return res;
}

// True when every "/"-separated segment of rel is a plain name.
bool plainSegments(std::string_view rel) {
  std::size_t start = 0;
  while (true) {
    const std::size_t end = rel.find('/', start);
    const std::string_view seg =
        rel.substr(start, end == std::string_view::npos ? rel.npos : end - start);
    if (seg.empty() || seg == "." || seg == ".." || seg.find('\\') != std::string_view::npos ||
        seg.find('\0') != std::string_view::npos) {
      return false;
    }
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

// The entries directly inside the folder dir ("web/css/"), folders with a
// final "/"; empty when nothing lies below dir.
std::set<std::string> folderEntries(std::string_view dir) {
  std::set<std::string> entries;
  for (std::string_view path : static_files::List()) {
    if (path.size() <= dir.size() || path.substr(0, dir.size()) != dir) continue;
    const std::string_view rest = path.substr(dir.size());
    const std::size_t slash = rest.find('/');
    entries.emplace(slash == std::string_view::npos ? rest : rest.substr(0, slash + 1));
  }
  return entries;
}

std::optional<uint64_t> number(std::string_view s) {
  uint64_t v = 0;
  if (s.empty()) return std::nullopt;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

struct ByteRange {
  uint64_t first;
  uint64_t last;  // inclusive
};

// The outcome of a Range header for a file of size bytes.
struct RangeAnswer {
  enum class Kind { kWhole, kPart, kUnsatisfiable } kind = Kind::kWhole;
  ByteRange range{};
};

// One range "bytes=a-b", "bytes=a-" or "bytes=-n"; several ranges and
// malformed headers are answered with the whole file, as a server may.
RangeAnswer parseRange(std::string_view header, uint64_t size) {
  constexpr std::string_view kPrefix = "bytes=";
  if (header.substr(0, kPrefix.size()) != kPrefix) return {};
  std::string_view spec = header.substr(kPrefix.size());
  while (!spec.empty() && spec.front() == ' ') spec.remove_prefix(1);
  while (!spec.empty() && spec.back() == ' ') spec.remove_suffix(1);
  if (spec.find(',') != std::string_view::npos) return {};
  const std::size_t dash = spec.find('-');
  if (dash == std::string_view::npos) return {};
  const std::string_view a = spec.substr(0, dash);
  const std::string_view b = spec.substr(dash + 1);
  RangeAnswer out;
  if (a.empty()) {  // the last n bytes
    const auto n = number(b);
    if (!n) return {};
    if (*n == 0 || size == 0) return {RangeAnswer::Kind::kUnsatisfiable, {}};
    out.range = {size - std::min(*n, size), size - 1};
  } else {
    const auto first = number(a);
    if (!first) return {};
    uint64_t last = size == 0 ? 0 : size - 1;
    if (!b.empty()) {
      const auto l = number(b);
      if (!l || *l < *first) return {};
      last = std::min(*l, last);
    }
    if (*first >= size) return {RangeAnswer::Kind::kUnsatisfiable, {}};
    out.range = {*first, last};
  }
  out.kind = RangeAnswer::Kind::kPart;
  return out;
}

HttpResponse listing(std::string_view path, const std::set<std::string>& entries) {
  HttpResponse res;
  res.headers = {{"Content-Type", "text/html; charset=utf-8"}};
  std::string& b = res.body;
  b = "<!DOCTYPE html>\n<meta charset=\"utf-8\">\n<title>";
  AppendAttributeEscaped(b, path);
  b += "</title>\n<pre>\n";
  for (const std::string& e : entries) {
    b += "<a href=\"";
    AppendAttributeEscaped(b, e);
    b += "\">";
    AppendAttributeEscaped(b, e);
    b += "</a>\n";
  }
  b += "</pre>\n";
  return res;
}

}  // namespace

std::string_view ContentType(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) {
    return "application/octet-stream";
  }
  std::string ext(path.substr(dot));
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [e, type] : kContentTypes) {
    if (e == ext) return type;
  }
  return "application/octet-stream";
}

HttpResponse ServeStatic(const HttpRequest& req) {
  const std::string_view path = req.path;
  if (path.substr(0, 4) != "/web" || (path.size() > 4 && path[4] != '/')) return notFound();
  std::string rel(path.substr(1));  // "web/css/styles.css"
  const bool folder_form = rel.back() == '/';
  if (folder_form) rel.pop_back();
  if (!plainSegments(rel)) return notFound();

  if (!folder_form) {
    if (const auto bytes = static_files::Read(rel)) {
      HttpResponse res;
      res.headers = {{"Content-Type", std::string(ContentType(rel))}, {"Accept-Ranges", "bytes"}};
      const uint64_t size = bytes->size();
      const auto range_header = req.Header("Range");
      const RangeAnswer range = range_header ? parseRange(*range_header, size) : RangeAnswer{};
      switch (range.kind) {
        case RangeAnswer::Kind::kWhole:
          res.static_body = *bytes;
          break;
        case RangeAnswer::Kind::kPart:
          res.status = 206;
          res.headers.emplace_back("Content-Range", "bytes " + std::to_string(range.range.first) +
                                                        "-" + std::to_string(range.range.last) +
                                                        "/" + std::to_string(size));
          res.static_body =
              bytes->subspan(range.range.first, range.range.last - range.range.first + 1);
          break;
        case RangeAnswer::Kind::kUnsatisfiable:
          res.status = 416;
          res.headers = {{"Content-Range", "bytes */" + std::to_string(size)}};
          break;
      }
      return res;
    }
  }
  const std::set<std::string> entries = folderEntries(rel + "/");
  if (entries.empty()) return notFound();
  if (!folder_form) {
    HttpResponse res;
    res.status = 301;
    res.headers = {{"Location", std::string(path) + "/"}};
    return res;
  }
  return listing(path, entries);
}

}  // namespace pomly::stats
