/*
 * Runs tables of raw request targets through the readers and compares whole results. ReadTarget
 * cuts off the query and fragment, splits out an absolute form's authority, decodes the path and
 * hands it to CleanPath, which also has a table of its own; ReadQuery works from the same raw
 * target independently. The header lookups need no parsing, so their test fills an HttpRequest by
 * hand.
 */
#include "stats/http_request.h"

#include <gtest/gtest.h>

namespace pomly::stats {
namespace {

TEST(ReadTargetTest, OriginAndAbsoluteFormsAndTheRest) {
  const struct {
    std::string target;
    std::string path;  // empty: the target can't be read
    // Stays nullopt in the refused rows too, since ReadTarget sets it only once the scheme,
    // empty-host and "@" checks have passed.
    std::optional<std::string> authority;
  } cases[] = {
      {"/", "/", std::nullopt},
      {"/web/css/styles.css?x=1&y", "/web/css/styles.css", std::nullopt},
      {"/web/a%20b%2Fc%zz%4", "/web/a b/c%zz%4", std::nullopt},
      {"/web/css/styles.css#top", "/web/css/styles.css", std::nullopt},
      {"/?start_time=2024-03-01", "/", std::nullopt},
      {"http://127.0.0.1:8080/web/css/styles.css?x", "/web/css/styles.css", "127.0.0.1:8080"},
      {"HTTP://evil.example", "/", "evil.example"},
      {"http://[::1]:80?x", "/", "[::1]:80"},
      // Another scheme, a user name (which would hide the real host) or no
      // host at all; the authority and asterisk forms.
      {"https://127.0.0.1/", "", std::nullopt},
      {"http://127.0.0.1@evil.example/", "", std::nullopt},
      {"http://user:pw@127.0.0.1/", "", std::nullopt},
      {"http:///web/", "", std::nullopt},
      {"127.0.0.1:8080", "", std::nullopt},
      {"*", "", std::nullopt},
      {"", "", std::nullopt},
      {"?x=1", "", std::nullopt},
  };
  for (const auto& c : cases) {
    HttpRequest req;
    ReadTarget(req, c.target);
    // The raw target is stored before any check can return, so it is kept even when the path comes
    // out empty.
    EXPECT_EQ(req.target, c.target);
    EXPECT_EQ(req.path, c.path) << c.target;
    EXPECT_EQ(req.authority, c.authority) << c.target;
  }
}

TEST(CleanPathTest, RepeatedSlashesAndDotSegmentsNeverAboveTheRoot) {
  const struct {
    std::string_view path;
    std::string_view clean;
  } cases[] = {
      {"/", "/"},
      {"/web/css/styles.css", "/web/css/styles.css"},
      {"//web/css/styles.css", "/web/css/styles.css"},
      {"/web//css///styles.css", "/web/css/styles.css"},
      {"/web/./css/./styles.css", "/web/css/styles.css"},
      {"/web/css/../css/styles.css", "/web/css/styles.css"},
      {"/web/css/", "/web/css/"},
      {"/web/css//", "/web/css/"},
      {"/web/css/.", "/web/css/"},
      {"/web/css/..", "/web/"},
      {"/web/..", "/"},
      {"/..", "/"},
      {"/../../etc/passwd", "/etc/passwd"},
      {"/web/../../../files/bell.ogg", "/files/bell.ogg"},
      {"/web/.../x", "/web/.../x"},
      {"/web/..x/.y", "/web/..x/.y"},
      {"/web/a\\..\\b", "/web/a\\..\\b"},
  };
  // Segments are compared whole, so "..." and "..x" are ordinary names, and a backslash separates
  // nothing. In "/web/css/.." the last segment removes "css" and marks a folder, which gives
  // "/web/".
  for (const auto& c : cases) EXPECT_EQ(CleanPath(c.path), c.clean) << c.path;
}

// The order matters: "/web/css/..%2f..%2fx" decodes to "/web/css/../../x", whose two ".." remove
// both folders and leave "/x". Cleaned first, "..%2f..%2fx" would pass as one name and its ".."
// would survive decoding.
TEST(ReadTargetTest, PathIsDecodedThenCleaned) {
  const struct {
    std::string target;
    std::string path;
  } cases[] = {
      {"//web/css/styles.css?x=/../", "/web/css/styles.css"},
      {"/web/%2e/css/%2E%2E/css/styles.css", "/web/css/styles.css"},
      {"/web/%2e%2e/%2e%2e/etc/passwd", "/etc/passwd"},
      {"/web/css/..%2f..%2fx", "/x"},
      {"http://127.0.0.1//web/./css/styles.css", "/web/css/styles.css"},
  };
  for (const auto& c : cases) {
    HttpRequest req;
    ReadTarget(req, c.target);
    EXPECT_EQ(req.path, c.path) << c.target;
  }
}

TEST(ReadQueryTest, PairsInOrderDecodedWithPlusAsSpace) {
  using Query = std::vector<std::pair<std::string, std::string>>;
  const struct {
    std::string target;
    Query query;
  } cases[] = {
      {"/", {}},
      {"/?", {}},
      {"/?start_time=2024-03-01&tags=a,b", {{"start_time", "2024-03-01"}, {"tags", "a,b"}}},
      // Order as given, repeats kept: the first one counts (HttpRequest::Query).
      {"/?b=2&a=1&b=3", {{"b", "2"}, {"a", "1"}, {"b", "3"}}},
      {"/?tags=&x", {{"tags", ""}, {"x", ""}}},
      {"/?a=1&&b=2&", {{"a", "1"}, {"b", "2"}}},
      {"/?tags=a%2Cb+c%20d&k%3D=v=w", {{"tags", "a,b c d"}, {"k=", "v=w"}}},
      {"/?t=%zz%4&u=%", {{"t", "%zz%4"}, {"u", "%"}}},
      {"/?t=%E2%9C%93#frag=1", {{"t", "\xE2\x9C\x93"}}},
      {"http://127.0.0.1:8080/web?x=1?y", {{"x", "1?y"}}},
  };
  // Pairs are split before they are decoded, so in "k%3D=v=w" the encoded "=" stays in the name
  // "k=" and the value keeps its second "=".
  for (const auto& c : cases) EXPECT_EQ(ReadQuery(c.target), c.query) << c.target;
}

TEST(HttpRequestTest, HeadersByNameInAnyCase) {
  HttpRequest req;
  req.headers = {{"host", "127.0.0.1"}, {"Range", "bytes=0-1"}, {"HOST", "evil.example"}};
  EXPECT_EQ(req.Header("Host"), "127.0.0.1");
  EXPECT_EQ(req.Header("range"), "bytes=0-1");
  EXPECT_EQ(req.Header("If-Range"), std::nullopt);
  // Header stops at the first match, so only the count reveals that "host" and "HOST" were both
  // sent.
  EXPECT_EQ(req.HeaderCount("Host"), 2);
  EXPECT_EQ(req.HeaderCount("Range"), 1);
  EXPECT_EQ(req.HeaderCount("Sec-Fetch-Site"), 0);
}

}  // namespace
}  // namespace pomly::stats
