#include "internal/platform/http_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "internal/errors/error.h"
#include "internal/platform/http_test_server.h"

namespace pomly::platform {
namespace {

using namespace std::chrono_literals;
using Response = TestHttpServer::Response;

// Answers /hop/N with a redirect to /hop/N-1 and /hop/0 with a page, so that
// /hop/N is a chain of N redirects.
Response hops(const TestHttpServer::Request& request) {
  const std::string& path = request.path;
  if (path.starts_with("/hop/")) {
    const int n = std::stoi(path.substr(5));
    if (n > 0) return TestHttpServer::Redirect("/hop/" + std::to_string(n - 1));
  }
  Response page;
  page.body = "<html>page</html>";
  return page;
}

// Expects request to fail with code, and the text to contain part.
void expectFailure(const HttpRequest& request, Code code, const std::string& part) {
  try {
    const std::string address = HttpFinalAddress(request);
    ADD_FAILURE() << "expected a failure, got the address " << address;
  } catch (const Error& e) {
    EXPECT_EQ(e.code(), code) << e.what();
    EXPECT_THAT(e.what(), ::testing::HasSubstr(part));
  }
}

TEST(HttpClientTest, FollowsRedirectsToTheFinalAddress) {
  TestHttpServer server([](const TestHttpServer::Request& request) {
    const std::string& path = request.path;
    if (path == "/absolute") return TestHttpServer::Redirect(request.address + "/tag/abs");
    if (path == "/moved/301") return TestHttpServer::Redirect("/tag/a", 301);
    if (path == "/moved/303") return TestHttpServer::Redirect("/tag/b", 303);
    if (path == "/moved/307") return TestHttpServer::Redirect("/tag/c", 307);
    if (path == "/moved/308") return TestHttpServer::Redirect("/tag/d", 308);
    if (path == "/relative") return TestHttpServer::Redirect("tag/e");
    if (path == "/missing") {
      Response r;
      r.status = 404;
      return r;
    }
    return hops(request);
  });
  const std::string base = server.address();
  struct Case {
    std::string path;
    std::string final_path;
  } cases[] = {
      {"/page", "/page"},         // no redirect: the address asked for
      {"/absolute", "/tag/abs"},  //
      {"/missing", "/missing"},   // the status is not looked at
      {"/moved/301", "/tag/a"},   // every redirect status
      {"/moved/303", "/tag/b"},   //
      {"/moved/307", "/tag/c"},   //
      {"/moved/308", "/tag/d"},   //
      {"/relative", "/tag/e"},    // resolved against the address that answered
      {"/hop/10", "/hop/0"},      // the most redirects allowed
      {"/hop/3?x=1", "/hop/0"},   //
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HttpFinalAddress({base + c.path, 2s}), base + c.final_path) << c.path;
  }
}

TEST(HttpClientTest, OneRedirectTooManyIsAnError) {
  {
    TestHttpServer server(hops);
    expectFailure({server.address() + "/hop/11", 2s}, Code::kIo, "redirects");
    // The eleventh redirect is received but not followed.
    EXPECT_EQ(server.paths().size(), 11u);
    EXPECT_EQ(server.paths().back(), "/hop/1");
  }
  TestHttpServer server(hops);
  expectFailure({server.address() + "/hop/3", 2s, 2}, Code::kIo, "redirects");
  EXPECT_EQ(server.paths(), (std::vector<std::string>{"/hop/3", "/hop/2", "/hop/1"}));
}

TEST(HttpClientTest, RedirectsLeadOnlyToAddressesOfTheFirstScheme) {
  // The scheme of the first address is the only one allowed: an https check
  // is never downgraded to plain http, and here a plain one never goes to https.
  TestHttpServer server([](const TestHttpServer::Request& request) {
    const std::string& path = request.path;
    if (path == "/to-https") return TestHttpServer::Redirect("https://127.0.0.1:1/tag/v1");
    if (path == "/to-ftp") return TestHttpServer::Redirect("ftp://127.0.0.1/tag/v1");
    if (path == "/to-file") return TestHttpServer::Redirect("file:///etc/passwd");
    return hops(request);
  });
  for (const char* path : {"/to-https", "/to-ftp", "/to-file"}) {
    expectFailure({server.address() + path, 2s}, Code::kIo, "HTTP request to ");
  }
  EXPECT_EQ(server.connections(), 3);
  expectFailure({"127.0.0.1/tag", 2s}, Code::kIo, "the address has no scheme");
}

TEST(HttpClientTest, SendsAPlainGetAndNeverReadsTheBody) {
  // The final answer announces a large body and then sends nothing: reading
  // it would run into the time limit.
  TestHttpServer server([](const TestHttpServer::Request& request) {
    if (request.path == "/latest") return TestHttpServer::Redirect("/tag/v2");
    Response r;
    r.stall_after_headers = true;
    r.body_length = 50'000'000;
    return r;
  });
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(HttpFinalAddress({server.address() + "/latest", 20s}), server.address() + "/tag/v2");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  const std::vector<std::string> heads = server.heads();
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_THAT(heads[0], ::testing::StartsWith("GET /latest HTTP/1.1\r\n"));
  EXPECT_THAT(heads[0], ::testing::Not(::testing::HasSubstr("User-Agent")));
}

TEST(HttpClientTest, TheTimeLimitCoversTheWholeExchange) {
  // A redirect that answers at once, then a server that never answers.
  TestHttpServer server([](const TestHttpServer::Request& request) {
    if (request.path == "/latest") return TestHttpServer::Redirect("/silent");
    Response r;
    r.never_answer = true;
    return r;
  });
  const auto started = std::chrono::steady_clock::now();
  expectFailure({server.address() + "/latest", 300ms}, Code::kTimeout, "HTTP request to ");
  const auto took = std::chrono::steady_clock::now() - started;
  // The library's own clock may end the wait a fraction of a millisecond
  // before ours has counted the limit: only a wait cut far short is wrong.
  EXPECT_GE(took, 250ms);
  EXPECT_LT(took, 5s);
  EXPECT_EQ(server.paths(), (std::vector<std::string>{"/latest", "/silent"}));
}

TEST(HttpClientTest, NoServerIsAnError) {
  const int port = TestHttpServer::ClosedPort();
  expectFailure({"http://127.0.0.1:" + std::to_string(port) + "/latest", 2s}, Code::kIo,
                "HTTP request to http://127.0.0.1:");
}

}  // namespace
}  // namespace pomly::platform
