/*
 * Checks ServeStatic and ContentType against the files embedded in the program, without a running
 * server. The helpers build a request, call the handler directly and read back headers and body,
 * and the expected bytes come from the same embedded table that the handler reads. The tests thus
 * depend on certain files being embedded, but mostly not on their contents. They cover whole
 * files, refused paths, folders, byte ranges and content types.
 */
#include "stats/static_handler.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "internal/static/static_files.h"

namespace pomly::stats {
namespace {

HttpResponse get(std::string path, std::optional<std::string> range = std::nullopt,
                 std::string method = "GET",
                 std::vector<std::pair<std::string, std::string>> headers = {}) {
  HttpRequest req;
  req.method = std::move(method);
  req.path = std::move(path);
  req.headers = std::move(headers);
  // Range goes in after the headers given by the caller, so a case can combine it with others such
  // as If-Range.
  if (range) req.headers.emplace_back("Range", std::move(*range));
  return ServeStatic(req);
}

// Gives the first header of that name, compared with case. A missing header reads as "", which the
// range tests use to expect no Content-Range.
std::string header(const HttpResponse& res, std::string_view name) {
  for (const auto& [n, v] : res.headers) {
    if (n == name) return v;
  }
  return "";
}

// The handler puts file bytes in static_body and generated pages in body; this gives whichever the
// answer uses.
std::string body(const HttpResponse& res) {
  if (!res.static_body) return res.body;
  return {reinterpret_cast<const char*>(res.static_body->data()), res.static_body->size()};
}

// A missing file also gives "", so the tests check the status as well as the bytes.
std::string embedded(std::string_view path) {
  const auto bytes = static_files::Read(path);
  return bytes ? std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size()) : "";
}

TEST(StaticHandlerTest, ServesEmbeddedFilesWithTheirContentTypes) {
  const struct {
    std::string_view path;
    std::string_view type;
  } cases[] = {
      {"/web/css/styles.css", "text/css; charset=utf-8"},
      {"/web/css/air-datepicker.css", "text/css; charset=utf-8"},
      {"/web/dist/script.js", "text/javascript; charset=utf-8"},
      {"/web/images/logo.png", "image/png"},
      {"/web/images/favicon.ico", "image/vnd.microsoft.icon"},
      {"/web/fonts/Inter-Bold.woff", "font/woff"},
      {"/web/index.html", "text/html; charset=utf-8"},
  };
  for (const auto& c : cases) {
    const HttpResponse res = get(std::string(c.path));
    EXPECT_EQ(res.status, 200) << c.path;
    EXPECT_EQ(header(res, "Content-Type"), c.type) << c.path;
    // The table's keys have no leading slash: "/web/css/styles.css" is stored as
    // "web/css/styles.css".
    EXPECT_EQ(body(res), embedded(c.path.substr(1))) << c.path;
  }
}

TEST(StaticHandlerTest, NothingOutsideTheWebTreeAndNoDotSegments) {
  // Besides dot segments, the list has missing files, an empty segment, backslashes, a prefix that
  // only resembles "/web", and a file with a final slash. The last path is built with an explicit
  // length because a plain literal would end at its NUL, leaving the name of a real file.
  for (const std::string& path : std::vector<std::string>{
           "/web/nosuch.css", "/web/css/nosuch.css", "/web/../files/bell.ogg",
           "/web/./css/styles.css", "/web/css/../css/styles.css", "/web//css/styles.css",
           "/web/css\\..\\..\\files\\bell.ogg", "/web/..", "/web/../", "/webcss/styles.css",
           "/web/css/styles.css/", "/web/" + std::string("css/styles.css\0.png", 20)}) {
    const HttpResponse res = get(path);
    EXPECT_EQ(res.status, 404) << path;
    // A 404 carries its text in body, so a set static_body would mean that file bytes got out.
    EXPECT_FALSE(res.static_body.has_value()) << path;
  }
}

TEST(StaticHandlerTest, FoldersRedirectToTheirSlashFormAndListTheirEntries) {
  const HttpResponse redirect = get("/web/css");
  EXPECT_EQ(redirect.status, 301);
  EXPECT_EQ(header(redirect, "Location"), "/web/css/");

  const HttpResponse css = get("/web/css/");
  EXPECT_EQ(css.status, 200);
  EXPECT_EQ(header(css, "Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(css.body.find("<a href=\"styles.css\">styles.css</a>"), std::string::npos);
  EXPECT_NE(css.body.find("<a href=\"air-datepicker.css\">"), std::string::npos);

  const HttpResponse root = get("/web/");
  // The files under images collapse into one entry, whose final slash makes the link lead straight
  // to the listing without a redirect.
  EXPECT_NE(root.body.find("<a href=\"images/\">images/</a>"), std::string::npos);
  EXPECT_EQ(get("/web").status, 301);
}

TEST(StaticHandlerTest, AnswersOneByteRange) {
  // The expected values are worked out from the file's real size, so the stylesheet may change as
  // long as it stays longer than 10 bytes. For a size of 100, "bytes=-5" would expect "bytes
  // 95-99/100", and "bytes=100-" would expect 416, because the last byte is number 99.
  const std::string css = embedded("web/css/styles.css");
  const std::string size = std::to_string(css.size());
  const struct {
    std::string range;
    int status;
    // Empty where the whole file is expected, since such an answer has no Content-Range.
    std::string content_range;
    std::string body;
  } cases[] = {
      {"bytes=0-9", 206, "bytes 0-9/" + size, css.substr(0, 10)},
      {"bytes=10-", 206, "bytes 10-" + std::to_string(css.size() - 1) + "/" + size, css.substr(10)},
      {"bytes=-5", 206,
       "bytes " + std::to_string(css.size() - 5) + "-" + std::to_string(css.size() - 1) + "/" +
           size,
       css.substr(css.size() - 5)},
      {"bytes=5-100000000", 206, "bytes 5-" + std::to_string(css.size() - 1) + "/" + size,
       css.substr(5)},
      {"bytes=-100000000", 206, "bytes 0-" + std::to_string(css.size() - 1) + "/" + size, css},
      // Numbers past 64 bits stand for the largest.
      {"bytes=2-99999999999999999999999", 206,
       "bytes 2-" + std::to_string(css.size() - 1) + "/" + size, css.substr(2)},
      {"Bytes= 0-3 ", 206, "bytes 0-3/" + size, css.substr(0, 4)},
      {"bytes=,0-3,", 206, "bytes 0-3/" + size, css.substr(0, 4)},
      // Nothing the file satisfies.
      {"bytes=" + size + "-", 416, "bytes */" + size, ""},
      {"bytes=99999999999999999999999-", 416, "bytes */" + size, ""},
      {"bytes=-0", 416, "bytes */" + size, ""},
      {"bytes=" + size + "-,-0", 416, "bytes */" + size, ""},
      // Ranges that don't parse are refused.
      {"bytes=5-2", 416, "bytes */" + size, ""},
      {"bytes=9-3", 416, "bytes */" + size, ""},
      {"bytes=0-1,5-2", 416, "bytes */" + size, ""},
      {"bytes=x-", 416, "bytes */" + size, ""},
      {"bytes=-", 416, "bytes */" + size, ""},
      {"bytes=", 416, "bytes */" + size, ""},
      {"bytes=1-2-3", 416, "bytes */" + size, ""},
      {"bytes=+1-2", 416, "bytes */" + size, ""},
      {"bytes", 416, "bytes */" + size, ""},
      // Several ranges, and units other than bytes, get the whole file.
      {"bytes=0-1,5-6", 200, "", css},
      {"bytes=0-1," + size + "-", 200, "", css},
      {"items=0-3", 200, "", css},
      {"items=3-0", 200, "", css},
  };
  for (const auto& c : cases) {
    const HttpResponse res = get("/web/css/styles.css", c.range);
    EXPECT_EQ(res.status, c.status) << c.range;
    EXPECT_EQ(header(res, "Content-Range"), c.content_range) << c.range;
    // For a 416 this also checks that no file bytes are sent.
    EXPECT_EQ(body(res), c.body) << c.range;
  }
}

TEST(StaticHandlerTest, RangesOnlyForAPlainGet) {
  const std::string css = embedded("web/css/styles.css");
  const struct {
    std::string method;
    std::vector<std::pair<std::string, std::string>> headers;
  } cases[] = {
      // Range handling is defined for GET only.
      {"HEAD", {}},
      {"POST", {}},
      // No validator of this server can match an If-Range.
      {"GET", {{"If-Range", "\"abc\""}}},
      {"GET", {{"If-Range", "Sat, 01 Jan 2000 00:00:00 GMT"}}},
  };
  for (const auto& c : cases) {
    // On a plain GET the first range would give 206 and the second 416, so a 200 for both shows
    // that the header was ignored altogether, not merely found valid.
    for (const char* range : {"bytes=0-3", "bytes=5-2"}) {
      const HttpResponse res = get("/web/css/styles.css", range, c.method, c.headers);
      EXPECT_EQ(res.status, 200) << c.method << " " << range;
      EXPECT_EQ(header(res, "Content-Range"), "") << c.method << " " << range;
      EXPECT_EQ(body(res), css) << c.method << " " << range;
    }
  }
}

TEST(StaticHandlerTest, ContentTypeByExtension) {
  // The extension is matched without regard to case.
  EXPECT_EQ(ContentType("web/a.CSS"), "text/css; charset=utf-8");
  EXPECT_EQ(ContentType("web/a.woff2"), "font/woff2");
  EXPECT_EQ(ContentType("web/LICENSE"), "application/octet-stream");
  // The only dot is in the folder's name, so it must not count as the start of an extension.
  EXPECT_EQ(ContentType("web/x.y/LICENSE"), "application/octet-stream");
}

}  // namespace
}  // namespace pomly::stats
