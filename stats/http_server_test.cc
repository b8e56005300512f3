// The HTTP server over real loopback sockets with a handler of the test's
// own: what reaches the handler, what goes back, and the server's life. The
// same test runs unchanged on every system.
#include "stats/http_server.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "internal/errors/error.h"
#include "internal/platform/loopback_client.h"

namespace pomly::stats {
namespace {

using platform::LoopbackClient;
using ::testing::HasSubstr;

// Reads one response from client: its head and as many body bytes as its
// Content-Length says (none for a HEAD, whose body isn't sent).
struct Reply {
  std::string head;
  std::string body;
};
// Everything before the blank line becomes the head, without the last header's own line end, and
// whatever came after it starts the body. If the connection ends sooner, the partial text is
// returned as the head, so the caller's checks fail and the loop doesn't spin.
Reply readReply(LoopbackClient& client, bool head_only = false) {
  std::string raw;
  std::size_t end;
  while ((end = raw.find("\r\n\r\n")) == std::string::npos) {
    const std::string part = client.Receive();
    if (part.empty()) return {raw, ""};
    raw += part;
  }
  Reply reply{raw.substr(0, end), raw.substr(end + 4)};
  std::size_t length = 0;
  // The searched text is 16 characters long, and stoul stops at the line end after the digits. The
  // match is case-sensitive, and a reply without this header counts as having no body.
  if (const std::size_t at = reply.head.find("Content-Length: "); at != std::string::npos) {
    length = std::stoul(reply.head.substr(at + 16));
  }
  // A HEAD reply names the length of a body that never comes; waiting for it on a kept-alive
  // connection would block.
  if (head_only) length = 0;
  while (reply.body.size() < length) {
    const std::string part = client.Receive();
    if (part.empty()) break;
    reply.body += part;
  }
  return reply;
}

class HttpServerTest : public ::testing::Test {
 protected:
  // Starts a server on a free port that answers every request with the
  // handler's answer and records what it was given.
  void serve(std::function<std::optional<HttpResponse>(const HttpRequest&)> answer) {
    // A repeated call starts the new server before the assignment destroys the old one, so for a
    // moment both run. The handler holds this, so the server must not outlive the fixture.
    server_ = std::make_unique<HttpServer>(0, [this, answer](const HttpRequest& req) {
      {
        // Requests can arrive on several worker threads. Only the recording is locked; the answer
        // is made outside, so slow handlers don't hold up each other or seen().
        std::lock_guard lock(mu_);
        seen_.push_back(req);
      }
      return answer(req);
    });
  }
  // Sends raw request text on a connection of its own and reads the reply.
  Reply exchange(const std::string& request, bool ipv6 = false) {
    LoopbackClient client(server_->port(), ipv6);
    // An ASSERT can't be used here, since it returns without a value and this method has to return
    // a Reply.
    EXPECT_TRUE(client.connected());
    client.Send(request);
    return readReply(client);
  }
  std::vector<HttpRequest> seen() {
    std::lock_guard lock(mu_);
    return seen_;
  }

  static HttpResponse text(std::string body, int status = 200) {
    HttpResponse res;
    res.status = status;
    res.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
    res.body = std::move(body);
    return res;
  }

  std::mutex mu_;
  std::vector<HttpRequest> seen_;
  // Declared last and so destroyed first: the server stops before the mutex and the list its
  // handler writes to are gone.
  std::unique_ptr<HttpServer> server_;
};

TEST_F(HttpServerTest, ServesBothLoopbackAddressesAtOnePort) {
  serve([](const HttpRequest&) { return text("hello"); });
  for (const bool ipv6 : {false, true}) {
    // The second round needs a system with ::1, because exchange expects the connection to
    // succeed.
    const Reply r =
        exchange("GET / HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n", ipv6);
    EXPECT_THAT(r.head, ::testing::StartsWith("HTTP/1.1 200 ")) << ipv6;
    EXPECT_THAT(r.head, HasSubstr("Content-Length: 5")) << ipv6;
    EXPECT_EQ(r.body, "hello") << ipv6;
  }
}

TEST_F(HttpServerTest, HandlerSeesTheRequestAsSent) {
  serve([](const HttpRequest&) { return text("ok"); });
  // The target stays raw while path and query are decoded: "a%20b/.." cancels out, "%2C" becomes a
  // comma and "+" a space. Both "tags" stay separate, and "empty" without "=" gets an empty value.
  // The two spellings of Host show that header names are counted without regard to case.
  exchange(
      "GET /web/a%20b/../c.css?tags=a%2Cb+c&tags=d&empty HTTP/1.1\r\n"
      "Host: 127.0.0.1\r\nX-Twice: 1\r\nhost: evil.example\r\nX-Twice: 2\r\n"
      "Connection: close\r\n\r\n");
  // An absolute target is split: "localhost:8080" becomes the authority and "/x" the path,
  // whatever the Host header says.
  exchange(
      "POST http://localhost:8080/x HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 3\r\n"
      "Connection: close\r\n\r\nabc");
  // The handler records before it answers, so once both replies are read both requests are in the
  // list, in the order sent.
  const std::vector<HttpRequest> reqs = seen();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].method, "GET");
  EXPECT_EQ(reqs[0].target, "/web/a%20b/../c.css?tags=a%2Cb+c&tags=d&empty");
  EXPECT_EQ(reqs[0].path, "/web/c.css");
  EXPECT_EQ(reqs[0].query, (std::vector<std::pair<std::string, std::string>>{
                               {"tags", "a,b c"}, {"tags", "d"}, {"empty", ""}}));
  EXPECT_EQ(reqs[0].HeaderCount("Host"), 2);
  EXPECT_EQ(reqs[0].HeaderCount("X-Twice"), 2);
  EXPECT_EQ(reqs[0].Header("x-twice"), "1");
  // Only what the client sent: nothing the library adds of its own.
  EXPECT_EQ(reqs[0].HeaderCount("REMOTE_ADDR"), 0);
  EXPECT_EQ(reqs[1].method, "POST");
  EXPECT_EQ(reqs[1].authority, "localhost:8080");
  EXPECT_EQ(reqs[1].path, "/x");
}

TEST_F(HttpServerTest, ConnectionIsKeptAliveAcrossRequestsAndHeadSendsNoBody) {
  serve([](const HttpRequest& req) { return text("body of " + req.path); });
  LoopbackClient client(server_->port());
  ASSERT_TRUE(client.connected());
  // No Connection header: HTTP/1.1 keeps the connection open by default, which the next two
  // requests on this client rely on.
  client.Send("GET /one HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_EQ(readReply(client).body, "body of /one");
  client.Send("HEAD /two HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  // "body of /two" has 12 characters, the length a GET would announce. A body sent along with the
  // head would show up in head.body.
  const Reply head = readReply(client, true);
  EXPECT_THAT(head.head, HasSubstr("Content-Length: 12"));
  EXPECT_EQ(head.body, "");
  client.Send("GET /three HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(readReply(client).body, "body of /three");
  EXPECT_EQ(client.Receive(), "");  // and then closed
}

// The handler answers ranges itself: whatever the Range header says, its
// answer goes out as it is, never cut again or refused by the server.
TEST_F(HttpServerTest, RangesAreLeftToTheHandler) {
  // Just the exact text "bytes=2-3" gets a partial answer; other values get all ten bytes with
  // 200, so a 206 or 416 in those cases could come only from the server.
  serve([](const HttpRequest& req) {
    HttpResponse res = text("0123456789");
    if (req.Header("Range") == "bytes=2-3") {
      res.status = 206;
      res.headers.emplace_back("Content-Range", "bytes 2-3/10");
      res.body = "23";
    }
    return res;
  });
  // The rows mix ranges a library could cut by itself (0-3, two parts) with ones it might refuse:
  // reversed, another unit, a space, a number past 64 bits.
  const struct {
    std::string range;
    std::string status;
    std::string body;
  } cases[] = {
      {"bytes=2-3", "206", "23"},
      {"bytes=0-3", "200", "0123456789"},
      {"bytes=0-1,4-5", "200", "0123456789"},
      {"bytes=5-2", "200", "0123456789"},
      {"bytes=0-1,5-2", "200", "0123456789"},
      {"Bytes= 4-7", "200", "0123456789"},
      {"items=0-3", "200", "0123456789"},
      {"bytes=2-99999999999999999999999", "200", "0123456789"},
  };
  for (const auto& c : cases) {
    for (const char* method : {"GET", "HEAD"}) {
      // exchange doesn't know about HEAD and goes on waiting for the announced body, so
      // "Connection: close" is needed to end that wait.
      const Reply r =
          exchange(std::string(method) + " / HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: " + c.range +
                   "\r\nConnection: close\r\n\r\n");
      EXPECT_THAT(r.head, ::testing::StartsWith("HTTP/1.1 " + c.status)) << method << c.range;
      // The line end makes the number exact, so that 2 can't match 20. As readReply drops the
      // head's last line end, another header has to follow this one.
      EXPECT_THAT(r.head, HasSubstr(fmt::format("Content-Length: {}\r\n", c.body.size())))
          << method << c.range;
      EXPECT_EQ(r.body, std::string(method) == "GET" ? c.body : "") << method << c.range;
    }
  }
  // Eight ranges by two methods: 16 calls, so no request was answered without the handler or
  // handed to it twice.
  EXPECT_EQ(seen().size(), std::size(cases) * 2);
}

TEST_F(HttpServerTest, AbandonedRequestGetsAnEmptyErrorAndTheServerGoesOn) {
  // The return type is spelled out because the two returns have different types and couldn't be
  // deduced.
  serve([](const HttpRequest& req) -> std::optional<HttpResponse> {
    if (req.path == "/drop") return std::nullopt;
    return text("ok");
  });
  // The request doesn't ask for a close, so the header in the reply is the server's own decision.
  const Reply dropped = exchange("GET /drop HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_THAT(dropped.head, ::testing::StartsWith("HTTP/1.1 500 "));
  EXPECT_THAT(dropped.head, HasSubstr("Connection: close"));
  EXPECT_EQ(dropped.body, "");
  EXPECT_EQ(exchange("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n").body, "ok");
}

TEST_F(HttpServerTest, RequestsCutShortAreDroppedAndTheServerGoesOn) {
  serve([](const HttpRequest&) { return text("ok"); });
  // The cuts fall inside a header value, before the blank line that ends the head, and after 2 of
  // 100 body bytes.
  for (const char* part : {"GET / HTTP/1.1\r\nHost: 127", "GET / HTTP/1.1\r\n",
                           "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\nab"}) {
    LoopbackClient client(server_->port());
    ASSERT_TRUE(client.connected());
    client.Send(part);
  }
  EXPECT_EQ(exchange("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n").body, "ok");
  // Stopping must also return after connections that ended in the middle of a request.
  server_.reset();
}

TEST_F(HttpServerTest, PortInUseIsRefusedAndAStoppedServersPortIsFreeAgain) {
  serve([](const HttpRequest&) { return text("ok"); });
  const uint16_t port = server_->port();
  // The reason after the prefix is the system's own text and differs between systems, so the test
  // only checks that there is some.
  const std::string prefix = fmt::format("unable to listen on 127.0.0.1:{}: ", port);
  try {
    HttpServer second(port, [](const HttpRequest&) { return std::nullopt; });
    ADD_FAILURE() << "started on a port in use";
  } catch (const Error& err) {
    EXPECT_EQ(err.code(), Code::kIo);
    EXPECT_THAT(err.what(), ::testing::StartsWith(prefix));
    EXPECT_GT(std::string(err.what()).size(), prefix.size());
  }
  // Served once, then stopped: the port is free for the next server.
  EXPECT_EQ(exchange("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n").body, "ok");
  server_.reset();
  EXPECT_FALSE(LoopbackClient::Accepting(port));
  EXPECT_NO_THROW(HttpServer(port, [](const HttpRequest&) { return std::nullopt; }));
}

TEST_F(HttpServerTest, ServerStoppedAtOnceEnds) {
  // Each round replaces the server of the round before, so four are stopped right after their
  // start and the last one by the reset below.
  for (int i = 0; i < 5; ++i) serve([](const HttpRequest&) { return text("ok"); });
  server_.reset();
}

}  // namespace
}  // namespace pomly::stats
