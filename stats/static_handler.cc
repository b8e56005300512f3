/*
 * Answers requests for the embedded web tree with a file, a part of one, a redirect or a folder
 * listing. ServeStatic turns the request path into a table key by dropping the leading slash,
 * refuses odd segments, and then tries the key as a file before trying it as a folder. Folders
 * aren't stored as such: one exists only because some embedded path continues below it.
 */
#include "stats/static_handler.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "internal/static/static_files.h"
#include "stats/byte_range.h"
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
  // The last segment is checked too, so a text that ends in "/" fails on the empty segment after
  // it; ServeStatic therefore removes one final slash first.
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
  // A set, because a subfolder turns up once for each file below it but is to be listed once; it
  // also gives the listing its byte order.
  std::set<std::string> entries;
  for (std::string_view path : static_files::List()) {
    // The final "/" of dir keeps a sibling such as "web/css.map" out of "web/css/". Skipping paths
    // no longer than dir means that rest is never empty.
    if (path.size() <= dir.size() || path.substr(0, dir.size()) != dir) continue;
    const std::string_view rest = path.substr(dir.size());
    const std::size_t slash = rest.find('/');
    // For "web/", the path "web/css/styles.css" gives "css/", with the slash kept to mark a
    // folder.
    entries.emplace(slash == std::string_view::npos ? rest : rest.substr(0, slash + 1));
  }
  return entries;
}

HttpResponse listing(std::string_view path, const std::set<std::string>& entries) {
  HttpResponse res;
  res.headers = {{"Content-Type", "text/html; charset=utf-8"}};
  std::string& b = res.body;
  b = "<!DOCTYPE html>\n<meta charset=\"utf-8\">\n<title>";
  AppendAttributeEscaped(b, path);
  b += "</title>\n<pre>\n";
  for (const std::string& e : entries) {
    // The links are relative to the folder, so they lead to the right place only when the page was
    // requested with its final "/".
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
  // A slash after the last dot means that the dot belongs to a folder, as in "web/x.y/LICENSE",
  // and the file has no extension.
  if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) {
    return "application/octet-stream";
  }
  std::string ext(path.substr(dot));
  // The characters pass as unsigned char because std::tolower is undefined for negative values
  // other than EOF.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [e, type] : kContentTypes) {
    if (e == ext) return type;
  }
  return "application/octet-stream";
}

HttpResponse ServeStatic(const HttpRequest& req) {
  const std::string_view path = req.path;
  // Looking at the fifth character refuses "/webcss/styles.css" but lets "/web" itself through.
  // After this check rel holds at least "web", so back() below is valid.
  if (path.substr(0, 4) != "/web" || (path.size() > 4 && path[4] != '/')) return notFound();
  std::string rel(path.substr(1));  // "web/css/styles.css"
  const bool folder_form = rel.back() == '/';
  if (folder_form) rel.pop_back();
  if (!plainSegments(rel)) return notFound();

  // A path with a final "/" is never tried as a file, so "/web/css/styles.css/" ends as a 404.
  if (!folder_form) {
    if (const auto bytes = static_files::Read(rel)) {
      HttpResponse res;
      res.headers = {{"Content-Type", std::string(ContentType(rel))}, {"Accept-Ranges", "bytes"}};
      const uint64_t size = bytes->size();
      // Ranges are defined for GET only. This server sends no validators, so
      // an If-Range can't match, and then the whole file is the answer.
      const auto range_header = req.Header("Range");
      const RangeAnswer range = range_header && req.method == "GET" && !req.Header("If-Range")
                                    ? ReadRange(*range_header, size)
                                    : RangeAnswer{};
      switch (range.kind) {
        case RangeAnswer::Kind::kWhole:
          res.static_body = *bytes;
          break;
        case RangeAnswer::Kind::kPart:
          res.status = 206;
          res.headers.emplace_back("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                        std::to_string(range.last) + "/" +
                                                        std::to_string(size));
          // Both ends of the range are inclusive, hence the + 1: 0-9 is 10 bytes.
          res.static_body = bytes->subspan(range.first, range.last - range.first + 1);
          break;
        case RangeAnswer::Kind::kUnsatisfiable:
          res.status = 416;
          // Replaces the whole header list, so the file's content type and Accept-Ranges don't go
          // out with this bodiless answer.
          res.headers = {{"Content-Range", "bytes */" + std::to_string(size)}};
          break;
      }
      return res;
    }
  }
  const std::set<std::string> entries = folderEntries(rel + "/");
  // Comes before the redirect, so that a missing name gets its 404 at once and isn't first sent to
  // its slash form.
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
