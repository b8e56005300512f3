// The web report over real loopback sockets: the router, the page handler and
// the static files behind the HTTP server, on a store file with a few sessions.
#include "stats/server.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "internal/log/log.h"
#include "internal/platform/loopback_client.h"
#include "internal/platform/process_exit.h"
#include "internal/platform/signals.h"
#include "internal/static/static_files.h"
#include "internal/testing/fake_clock.h"
#include "internal/testing/test_util.h"
#include "internal/ui/output.h"
#include "store/client.h"

namespace pomly::stats {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using timeutil::Instant;
using timeutil::Zone;

using platform::LoopbackClient;

struct Reply {
  int status = 0;  // 0: the connection closed without a response
  std::string head;
  std::string body;
};

// Sends raw request text to 127.0.0.1:port and reads the reply until the
// server closes the connection (requests ask it to).
Reply send(uint16_t port, const std::string& request) {
  LoopbackClient client(port);
  if (!client.connected()) {
    ADD_FAILURE() << "no connection to port " << port;
    return {};
  }
  client.Send(request);
  const std::string raw = client.ReceiveAll();
  Reply reply;
  const std::size_t end = raw.find("\r\n\r\n");
  if (raw.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) return reply;
  reply.status = std::stoi(raw.substr(9, 3));
  reply.head = raw.substr(0, end);
  reply.body = raw.substr(end + 4);
  return reply;
}

bool accepting(uint16_t port) { return LoopbackClient::Accepting(port); }

Reply get(uint16_t port, const std::string& target, const std::string& host = "127.0.0.1") {
  return send(port,
              "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
}

// The value of the attribute name in html, with the references the escaper
// writes turned back into text, as a browser reads it.
std::string attribute(const std::string& html, const std::string& name) {
  const std::size_t at = html.find(" " + name + "=\"");
  if (at == std::string::npos) return "<missing " + name + ">";
  const std::size_t start = at + name.size() + 3;
  std::string value = html.substr(start, html.find('"', start) - start);
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    static const std::pair<std::string_view, char> kRefs[] = {{"&amp;", '&'},  {"&lt;", '<'},
                                                              {"&gt;", '>'},   {"&#34;", '"'},
                                                              {"&#39;", '\''}, {"&#43;", '+'}};
    bool replaced = false;
    for (const auto& [ref, c] : kRefs) {
      if (value.compare(i, ref.size(), ref) == 0) {
        out += c;
        i += ref.size() - 1;
        replaced = true;
        break;
      }
    }
    if (!replaced) out += value[i];
  }
  return out;
}

models::Session session(int day, int hour, std::optional<std::vector<std::string>> tags) {
  models::Session s;
  s.start_time = Instant::FromCivil(2024, 3, day, hour, 0, 0, 0, Zone::Local());
  s.end_time = s.start_time.Add(std::chrono::minutes(25));
  s.name = "Work session";
  s.tags = std::move(tags);
  s.timeline = {{s.start_time, s.end_time}};
  s.duration = std::chrono::minutes(25);
  s.completed = true;
  return s;
}

// A store that does nothing but what a test gives its session reads.
class ReadOnlyDB : public store::DB {
 public:
  void Close() override {}
  void DeleteAllTimers() override {}
  void DeleteSessions(std::span<const Instant>) override {}
  void DeleteTimer(const Instant&) override {}
  models::Session GetSession(const Instant&) override { return {}; }
  void Open() override {}
  std::vector<models::Timer> RetrievePausedTimers() override { return {}; }
  void UpdateSessions(std::span<const store::SessionUpdate>) override {}
  void UpdateTimer(const models::Timer&) override {}
};

// A store that fails every read, for the failure path of the page.
class FailingDB final : public ReadOnlyDB {
 public:
  std::vector<models::Session> GetSessions(const Instant&, const Instant&,
                                           std::span<const std::string>) override {
    throw Error("record 2024-03-09T10:00:00+01:00: invalid JSON", Code::kCorrupt);
  }
};

// A store whose reads wait until two have begun, so that pages computed one
// at a time never get past the first read; after ten seconds a read gives up
// waiting and says so.
class MeetingDB final : public ReadOnlyDB {
 public:
  std::vector<models::Session> GetSessions(const Instant&, const Instant&,
                                           std::span<const std::string>) override {
    std::unique_lock lock(mu_);
    ++begun_;
    met_.notify_all();
    if (!met_.wait_for(lock, std::chrono::seconds(10), [this] { return begun_ >= 2; })) {
      gave_up_ = true;
    }
    return {};
  }

  // Waits until a read has begun.
  void WaitBegun() {
    std::unique_lock lock(mu_);
    met_.wait(lock, [this] { return begun_ >= 1; });
  }

  bool gave_up() {
    std::lock_guard lock(mu_);
    return gave_up_;
  }

 private:
  std::mutex mu_;
  std::condition_variable met_;
  int begun_ = 0;
  bool gave_up_ = false;
};

// A store whose reads never return, like a computation that hangs: the first
// read tells entered, and every read waits for ever.
class HangingDB final : public ReadOnlyDB {
 public:
  std::vector<models::Session> GetSessions(const Instant&, const Instant&,
                                           std::span<const std::string>) override {
    if (!entered_once_.exchange(true)) entered_.set_value();
    std::promise<void>().get_future().wait();
    return {};
  }

  // Waits until a read has started.
  void WaitEntered() { entered_future_.wait(); }

 private:
  std::atomic<bool> entered_once_{false};
  std::promise<void> entered_;
  std::shared_future<void> entered_future_ = entered_.get_future().share();
};

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = store::NewClient((dir_.path() / "pomly.db").string());
    std::vector<store::SessionUpdate> updates;
    for (const auto& s : {session(1, 9, std::vector<std::string>{"old"}),
                          session(8, 10, std::vector<std::string>{"a"}),
                          session(9, 10, std::vector<std::string>{"b", R"(<x> "q" & 'y')"}),
                          session(10, 11, std::vector<std::string>{"c"})}) {
      updates.emplace_back(s.start_time, s);
    }
    db_->UpdateSessions(updates);
  }

  // Starts a server on a free port over the router of a page of store (by
  // default the test's own).
  void serve(store::DB* store = nullptr) {
    page_ = std::make_unique<Page>(store != nullptr ? *store : *db_, clock_);
    router_ = std::make_unique<Router>(*page_);
    server_ =
        std::make_unique<HttpServer>(0, [this](const HttpRequest& req) { return (*router_)(req); });
  }
  uint16_t port() const { return server_->port(); }

  testing::ScopedTimeZone tz_{"Europe/Berlin"};
  testing::ScopedTempDir dir_;
  testing::FakeClock clock_{Instant::FromCivil(2024, 3, 10, 14, 0, 0, 0, Zone::Local())};
  std::unique_ptr<store::Client> db_;
  std::unique_ptr<Page> page_;
  std::unique_ptr<Router> router_;
  std::unique_ptr<HttpServer> server_;
};

TEST_F(ServerTest, PageReportsTheQueriedPeriodAndTags) {
  serve();
  const struct {
    std::string target;
    std::string start;
    std::string end;
    std::vector<std::string> tags_in;
    std::vector<std::string> tags_out;
  } cases[] = {
      // No query: the seven days ending today.
      {"/", "2024-03-04T00:00:00+01:00", "2024-03-10T23:59:59+01:00", {"a", "b", "c"}, {"old"}},
      // An impossible date falls back to the default.
      {"/?start_time=2024-02-30",
       "2024-03-04T00:00:00+01:00",
       "2024-03-10T23:59:59+01:00",
       {"a", "c"},
       {"old"}},
      {"/?start_time=2024-03-01&end_time=2024-03-08",
       "2024-03-01T00:00:00+01:00",
       "2024-03-08T23:59:59+01:00",
       {"old", "a"},
       {"b", "c"}},
      {"/?tags=a,b", "2024-03-04T00:00:00+01:00", "2024-03-10T23:59:59+01:00", {"a", "b"}, {"c"}},
      {"/?tags=", "2024-03-04T00:00:00+01:00", "2024-03-10T23:59:59+01:00", {"a", "c"}, {}},
      // Any other path is the page too.
      {"/favicon.ico?start_time=2024-03-09",
       "2024-03-09T00:00:00+01:00",
       "2024-03-10T23:59:59+01:00",
       {"b", "c"},
       {"a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const Reply r = get(port(), c.target);
    ASSERT_EQ(r.status, 200);
    EXPECT_THAT(r.head, HasSubstr("Content-Type: text/html; charset=utf-8"));
    EXPECT_EQ(attribute(r.body, "data-start"), c.start);
    EXPECT_EQ(attribute(r.body, "data-end"), c.end);
    const std::string json = attribute(r.body, "data-stats");
    EXPECT_THAT(json, HasSubstr("\"start_time\":\"" + c.start + "\""));
    for (const auto& tag : c.tags_in) EXPECT_THAT(json, HasSubstr("\"name\":\"" + tag + "\""));
    for (const auto& tag : c.tags_out) {
      EXPECT_THAT(json, Not(HasSubstr("\"name\":\"" + tag + "\"")));
    }
  }
}

TEST_F(ServerTest, TagWithMarkupIsEscapedInTheAttributeAndReadsBackUnchanged) {
  serve();
  const Reply r = get(port(), "/?start_time=2024-03-09&end_time=2024-03-09");
  ASSERT_EQ(r.status, 200);
  // In the HTML nothing of the tag can end the attribute or open a tag.
  const std::size_t start = r.body.find("data-stats=\"") + 12;
  const std::string raw = r.body.substr(start, r.body.find('"', start) - start);
  EXPECT_THAT(raw, Not(HasSubstr("<")));
  EXPECT_THAT(raw, Not(HasSubstr("'")));
  // Read back it is the JSON document, whose writer escapes "<", ">", "&".
  EXPECT_THAT(attribute(r.body, "data-stats"),
              HasSubstr(R"("name":"\u003cx\u003e \"q\" \u0026 'y'")"));
}

TEST_F(ServerTest, StaticFilesUnderWebAndNothingElse) {
  serve();
  const Reply css = get(port(), "/web/css/styles.css");
  EXPECT_EQ(css.status, 200);
  EXPECT_THAT(css.head, HasSubstr("Content-Type: text/css; charset=utf-8"));
  const auto bytes = static_files::Read("web/css/styles.css");
  EXPECT_EQ(css.body, std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size()));

  const Reply part = send(port(),
                          "GET /web/css/styles.css HTTP/1.1\r\nHost: localhost\r\n"
                          "Range: bytes=0-3\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body, css.body.substr(0, 4));

  EXPECT_EQ(get(port(), "/web/nosuch.js").status, 404);
  // Traversal, plain and percent-encoded, never leaves the embedded tree.
  for (const char* target :
       {"/web/../files/bell.ogg", "/web/%2e%2e/files/bell.ogg", "/web/%2E%2E%2Ffiles%2Fbell.ogg",
        "/web/css/..%2f..%2f..%2fCMakeLists.txt", "/web/..%5c..%5cfiles%5cbell.ogg",
        "/web/%2e%2e/%2e%2e/%2e%2e/etc/passwd", "/web/css/styles.css%00.png"}) {
    const Reply r = get(port(), target);
    EXPECT_THAT(r.status, ::testing::AnyOf(404, 200)) << target;
    EXPECT_THAT(r.body, Not(HasSubstr("OggS"))) << target;
    EXPECT_THAT(r.body, Not(HasSubstr("root:"))) << target;
    EXPECT_THAT(r.body, Not(HasSubstr("cmake_minimum_required"))) << target;
  }
}

TEST_F(ServerTest, PathsWithRepeatedSlashesOrDotSegmentsServeWhatTheCleanPathServes) {
  serve();
  const Reply clean = get(port(), "/web/css/styles.css");
  ASSERT_EQ(clean.status, 200);
  for (const char* target :
       {"//web/css/styles.css", "/web/./css/styles.css", "/web//css///styles.css",
        "/web/css/../css/styles.css", "/web/%2e/css/styles.css", "/../web/css/styles.css",
        "/web/css/styles.css?x=1#top"}) {
    const Reply r = get(port(), target);
    EXPECT_EQ(r.status, 200) << target;
    EXPECT_THAT(r.head, HasSubstr("Content-Type: text/css")) << target;
    EXPECT_EQ(r.body, clean.body) << target;
  }
  // A folder's listing, and its redirect, alike.
  EXPECT_EQ(get(port(), "/web/images/..").body, get(port(), "/web/").body);
  const Reply redirect = get(port(), "//web/./css");
  EXPECT_EQ(redirect.status, 301);
  EXPECT_THAT(redirect.head, HasSubstr("Location: /web/css/"));
}

TEST_F(ServerTest, RangesAreAnsweredAlikeOnEverySystem) {
  serve();
  const std::string css = get(port(), "/web/css/styles.css").body;
  const std::string size = std::to_string(css.size());
  const struct {
    std::string host;
    std::string range;
    int status;
    std::string body;
  } cases[] = {
      {"127.0.0.1", "bytes=0-3", 206, css.substr(0, 4)},
      {"127.0.0.1", "Bytes= 4-7", 206, css.substr(4, 4)},
      {"127.0.0.1", "bytes=2-99999999999999999999999", 206, css.substr(2)},
      {"127.0.0.1", "bytes=5-2", 416, ""},
      {"127.0.0.1", "bytes=x-", 416, ""},
      {"127.0.0.1", "bytes=" + size + "-", 416, ""},
      {"127.0.0.1", "items=0-3", 200, css},
      // The host is checked before the range is read.
      {"evil.example", "bytes=5-2", 403, ""},
      {"evil.example", "items=0-3", 403, ""},
  };
  for (const auto& c : cases) {
    const Reply r = send(port(), "GET /web/css/styles.css HTTP/1.1\r\nHost: " + c.host +
                                     "\r\nRange: " + c.range + "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(r.status, c.status) << c.host << " " << c.range;
    if (c.status != 403) {
      EXPECT_EQ(r.body, c.body) << c.range;
    }
    if (c.status == 416) {
      EXPECT_THAT(r.head, HasSubstr("Content-Range: bytes */" + size)) << c.range;
    }
  }
  // The page itself takes no ranges.
  const Reply page = send(port(),
                          "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=5-2\r\n"
                          "Connection: close\r\n\r\n");
  EXPECT_EQ(page.status, 200);
}

TEST_F(ServerTest, ForeignHostIsForbidden) {
  serve();
  for (const char* host : {"evil.example", "evil.example:8080", "127.0.0.1.evil.example",
                           "localhost.evil.example", "10.0.0.1"}) {
    EXPECT_EQ(get(port(), "/", host).status, 403) << host;
    EXPECT_EQ(get(port(), "/web/css/styles.css", host).status, 403) << host;
  }
  for (const char* host : {"localhost", "LOCALHOST:1111", "127.0.0.1:80", "127.1.2.3", "[::1]:1111",
                           "app.localhost"}) {
    EXPECT_EQ(get(port(), "/web/css/styles.css", host).status, 200) << host;
  }
}

TEST_F(ServerTest, AbsoluteFormTargetMustNameThisMachineAndHostComesOnce) {
  serve();
  const std::string here = fmt::format("http://127.0.0.1:{}", port());
  const struct {
    std::string request_line;
    std::string headers;
    int status;
  } cases[] = {
      // The target's host counts, not the Host header, in both directions.
      {"GET http://evil.example/ HTTP/1.1", "Host: 127.0.0.1\r\n", 403},
      {"GET http://evil.example/web/css/styles.css HTTP/1.1", "Host: 127.0.0.1\r\n", 403},
      {"GET " + here + "/web/css/styles.css HTTP/1.1", "Host: 127.0.0.1\r\n", 200},
      {"GET " + here + "/web/css/styles.css HTTP/1.1", "Host: evil.example\r\n", 200},
      {"GET http://localhost HTTP/1.1", "Host: localhost\r\n", 200},
      {"GET http://127.0.0.1@evil.example/ HTTP/1.1", "Host: 127.0.0.1\r\n", 400},
      {"GET ftp://127.0.0.1/ HTTP/1.1", "Host: 127.0.0.1\r\n", 400},
      {"GET * HTTP/1.1", "Host: 127.0.0.1\r\n", 400},
      // Two Host headers, however alike, could be read either way.
      {"GET / HTTP/1.1", "Host: 127.0.0.1\r\nHost: evil.example\r\n", 400},
      {"GET /web/css/styles.css HTTP/1.1", "Host: evil.example\r\nHost: 127.0.0.1\r\n", 400},
      {"GET / HTTP/1.1", "Host: 127.0.0.1\r\nhost: 127.0.0.1\r\n", 400},
  };
  for (const auto& c : cases) {
    const Reply r = send(port(), c.request_line + "\r\n" + c.headers + "Connection: close\r\n\r\n");
    EXPECT_EQ(r.status, c.status) << c.request_line << " / " << c.headers;
    // The path of the target is what is served.
    if (c.status == 200 && c.request_line.find(".css") != std::string::npos) {
      EXPECT_THAT(r.head, HasSubstr("Content-Type: text/css"));
    }
  }
}

TEST_F(ServerTest, AnotherSiteMayLinkToThePageButNotLoadIt) {
  serve();
  const struct {
    std::string fetch_headers;
    int status;
  } cases[] = {
      // Loaded by a foreign page: an image, a script, a fetch(), a frame.
      {"Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: no-cors\r\nSec-Fetch-Dest: image\r\n", 403},
      {"Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: cors\r\nSec-Fetch-Dest: empty\r\n", 403},
      {"Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: navigate\r\nSec-Fetch-Dest: iframe\r\n", 403},
      {"Sec-Fetch-Site: cross-site\r\n", 403},
      {"Sec-Fetch-Site: Cross-Site\r\nSec-Fetch-Mode: no-cors\r\n", 403},
      // A link followed from a foreign page, in a tab of its own.
      {"Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: navigate\r\nSec-Fetch-Dest: document\r\n",
       200},
      {"Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: navigate\r\n", 200},
      // The page's own requests, the address typed in, and other programs.
      {"Sec-Fetch-Site: same-origin\r\nSec-Fetch-Mode: no-cors\r\nSec-Fetch-Dest: style\r\n", 200},
      {"Sec-Fetch-Site: none\r\nSec-Fetch-Mode: navigate\r\nSec-Fetch-Dest: document\r\n", 200},
      {"", 200},
  };
  for (const auto& c : cases) {
    for (const char* target : {"/web/css/styles.css", "/?start_time=2024-03-09"}) {
      const Reply r =
          send(port(), std::string("GET ") + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                           c.fetch_headers + "Connection: close\r\n\r\n");
      EXPECT_EQ(r.status, c.status) << target << "\n" << c.fetch_headers;
      if (c.status == 403) {
        EXPECT_THAT(r.body, Not(HasSubstr("data-stats"))) << target;
      }
    }
  }
}

TEST(LoopbackHostTest, NamesAndAddressesOfThisMachineOnly) {
  const struct {
    std::string_view host;
    bool loopback;
  } cases[] = {
      {"localhost", true},
      {"localhost:1111", true},
      {"LocalHost.", true},
      {"a.b.localhost:1", true},
      {"127.0.0.1", true},
      {"127.255.0.9:80", true},
      {"[::1]", true},
      {"[::1]:1111", true},
      {"", false},
      {"localhost.com", false},
      {"mylocalhost", false},
      {"127.0.0.1.nip.io", false},
      {"127.0.0", false},
      {"127.0.0.256", false},
      {"128.0.0.1", false},
      {"0.0.0.0", false},
      {"[::2]", false},
      {"[::1]x", false},
      {"[::ffff:127.0.0.1]", false},
      {"::1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsLoopbackHost(c.host), c.loopback) << c.host;
}

// A page requested while another one is computed is computed beside it, not
// after it.
TEST_F(ServerTest, TwoPagesAreComputedAtOnce) {
  MeetingDB meeting;
  serve(&meeting);
  Reply first;
  std::thread other([&] { first = get(port(), "/"); });
  meeting.WaitBegun();
  const Reply second = get(port(), "/?tags=a");
  other.join();
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(second.status, 200);
  EXPECT_FALSE(meeting.gave_up());
}

TEST_F(ServerTest, ManyConcurrentRequestsAllGetTheirOwnPage) {
  serve();
  constexpr int kClients = 8;
  constexpr int kRequests = 12;
  std::atomic<int> good{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      for (int j = 0; j < kRequests; ++j) {
        // Each client asks for its own period, so a page that showed the
        // report of another request would show.
        const int day = 1 + (i + j) % 9;
        const std::string date = fmt::format("2024-03-{:02d}", day);
        const Reply r = (j % 3 == 2) ? get(port(), "/web/dist/script.js")
                                     : get(port(), "/?start_time=" + date + "&end_time=" + date);
        if (j % 3 == 2) {
          if (r.status == 200 && r.body.size() > 1000) ++good;
          continue;
        }
        const std::string start = date + "T00:00:00+01:00";
        if (r.status == 200 && attribute(r.body, "data-start") == start &&
            attribute(r.body, "data-stats").find("\"start_time\":\"" + start + "\"") !=
                std::string::npos) {
          ++good;
        }
      }
    });
  }
  for (auto& t : clients) t.join();
  EXPECT_EQ(good.load(), kClients * kRequests);
}

// A sync tool puts another copy of the store in place by rename while the
// page is served: the next page is the report of the file now at the path,
// not of the replaced one the server still holds open.
TEST_F(ServerTest, PageReadsAStoreFileReplacedWhileServing) {
  serve();
  const std::string target = "/?start_time=2024-03-09&end_time=2024-03-10";
  EXPECT_THAT(attribute(get(port(), target).body, "data-stats"), HasSubstr(R"("name":"c")"));

  const std::filesystem::path other = dir_.path() / "synced.db";
  {
    const auto copy = store::NewClient(other.string());
    const models::Session s = session(9, 15, std::vector<std::string>{"synced"});
    const store::SessionUpdate update{s.start_time, s};
    copy->UpdateSessions({&update, 1});
  }
  std::error_code renamed;
  std::filesystem::rename(other, dir_.path() / "pomly.db", renamed);
  if (renamed) {
    GTEST_SKIP() << "this system refuses to rename over the name of a file that is open and "
                    "mapped: "
                 << renamed.message();
  }
  log::ScopedCapture capture;
  const std::string json = attribute(get(port(), target).body, "data-stats");
  EXPECT_THAT(json, HasSubstr(R"("name":"synced")"));
  EXPECT_THAT(json, Not(HasSubstr(R"("name":"c")")));
  ASSERT_FALSE(capture.Records().empty());
  EXPECT_THAT(capture.Records()[0],
              HasSubstr(R"("msg":"database file was replaced, reading the file now at its path")"));
}

TEST_F(ServerTest, StoreErrorPrintsAFatalLineAndAbandonsTheRequest) {
  FailingDB failing;
  serve(&failing);
  std::ostringstream out;
  {
    ui::ScopedOutput capture(out);
    const Reply r = get(port(), "/");
    EXPECT_EQ(r.status, 500);  // an empty error, and the connection closed
    EXPECT_EQ(r.body, "");
    EXPECT_EQ(get(port(), "/web/css/styles.css").status, 200);  // and the server goes on
  }
  EXPECT_THAT(out.str(), HasSubstr("FATAL"));
  EXPECT_THAT(out.str(), HasSubstr("record 2024-03-09T10:00:00+01:00: invalid JSON"));
}

TEST_F(ServerTest, PortInUseOrOutOfRangeIsAnError) {
  serve();
  const uint16_t taken = port();
  // The reason is the system's text, which on Windows also depends on how
  // the port was taken (in use, or held for exclusive use).
  const std::string in_use = fmt::format("unable to listen on 127.0.0.1:{}: ", taken);
  for (const auto& start : std::vector<std::function<void()>>{
           [&] { HttpServer(taken, [](const HttpRequest&) { return std::nullopt; }); },
           [&] { Server(*db_, taken, clock_); }}) {
    try {
      start();
      ADD_FAILURE() << "started on a port in use";
    } catch (const Error& err) {
      EXPECT_THAT(err.what(), ::testing::StartsWith(in_use));
      EXPECT_GT(std::string(err.what()).size(), in_use.size());
    }
  }
  EXPECT_ERROR(Server(*db_, 0, clock_), "invalid port 0: choose a port from 1 to 65535");
  EXPECT_ERROR(Server(*db_, 65536, clock_), "invalid port 65536: choose a port from 1 to 65535");
}

TEST_F(ServerTest, InterruptStopsTheServerAndReleasesThePort) {
  uint16_t free_port;
  {
    serve();
    free_port = port();
    server_.reset();
  }
  std::ostringstream out;
  ui::ScopedOutput capture(out);
  std::thread serving([&] { Server(*db_, free_port, clock_); });
  // Wait until the server answers, then interrupt it.
  while (!accepting(free_port)) std::this_thread::yield();
  EXPECT_EQ(get(free_port, "/web/css/styles.css").status, 200);
  EXPECT_TRUE(platform::Signals().Deliver(platform::Signal::kInterrupt));
  serving.join();
  EXPECT_THAT(out.str(), HasSubstr(fmt::format("starting server on port: {}", free_port)));
  EXPECT_THAT(out.str(), HasSubstr(fmt::format("open http://127.0.0.1:{}/", free_port)));
  // The port is free again.
  EXPECT_NO_THROW(HttpServer(free_port, [](const HttpRequest&) { return std::nullopt; }));
}

// The process ends: Server ends it on the spot when a computation outlives the
// stop, so each case runs in a child process of its own.
class ServerDeathTest : public ServerTest {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ServerTest::SetUp();
  }
};

TEST_F(ServerDeathTest, SignalEndsTheServerWhileAPageComputationHangs) {
  serve();
  const uint16_t free_port = port();
  server_.reset();
  for (const platform::Signal signal :
       {platform::Signal::kInterrupt, platform::Signal::kTerminate}) {
    EXPECT_EXIT(
        {
          HangingDB hanging;
          std::ostringstream out;
          ui::ScopedOutput capture(out);
          std::thread serving([&] { Server(hanging, free_port, clock_); });
          while (!accepting(free_port)) std::this_thread::yield();
          // One page computing, a second one beside it or waiting for a thread.
          std::thread first([&] { get(free_port, "/"); });
          hanging.WaitEntered();
          std::thread queued([&] { get(free_port, "/?tags=a"); });
          platform::Signals().Deliver(signal);
          // Still running a second after the signal: the server waited.
          std::this_thread::sleep_for(std::chrono::seconds(1));
          platform::Exit(1);
        },
        ::testing::ExitedWithCode(0), "")
        << platform::SignalName(signal);
  }
}

}  // namespace
}  // namespace pomly::stats
