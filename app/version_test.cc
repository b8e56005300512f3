/*
 * Runs checkForUpdates against an HTTP server on the loopback interface and compares the whole
 * terminal output with the line each outcome must print. A test picks a handler, points a
 * ReleaseCheck at that server and reads what was gathered in out_. The printer is global state, so
 * the fixture resets it before and after each test. Because the comparisons are exact, the spinner
 * is held to a single frame.
 */
#include "app/version.h"

#include <gtest/gtest.h>

#include <sstream>

#include "internal/platform/http_test_server.h"
#include "internal/ui/color.h"
#include "internal/ui/output.h"
#include "internal/ui/print.h"

namespace pomly::app {
namespace {

using namespace std::chrono_literals;
using platform::TestHttpServer;

// Must equal the text checkForUpdates gives its spinner, since replaced builds the expected first
// frame from it.
constexpr std::string_view kSpinnerText = "Checking for updates...";

// A release host on the loopback interface whose latest-release address
// answers as the test says, with the repository at /owner/pomly.
class ReleaseCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::ResetForTesting();
    ui::SetOutput(&out_);
    app_.name = "pomly";
    app_.version = "v1.4.2";
  }
  // out_ dies with the fixture, so the global printer is reset while the stream still exists.
  void TearDown() override { ui::ResetForTesting(); }

  // The check against server, with a spinner that draws only its first frame.
  [[nodiscard]] ReleaseCheck against(const TestHttpServer& server,
                                     std::chrono::nanoseconds limit = 5s) const {
    // The base ends without a slash because the check appends "/releases/latest" and
    // "/releases/tag/" itself. An hour is far longer than a check here may take, so no second
    // frame comes due.
    return {server.address() + "/owner/pomly", limit, {nullptr, std::chrono::hours(1)}};
  }

  // What the terminal shows after the check: the spinner's first frame, then
  // the outcome line in its place.
  [[nodiscard]] static std::string replaced(const std::string& line) {
    return ui::SpinnerLine(0, kSpinnerText, 0s) + std::string(ui::kEraseLine) + line + "\n";
  }

  cli::App app_;
  // Gathers the output of every check in a test. A test that runs several checks must clear it
  // between them, unless it compares the joined output.
  std::ostringstream out_;
};

// Answers /owner/pomly/releases/latest with a redirect to target (relative to
// the server) and every other address with a page.
TestHttpServer::Handler latestRedirectsTo(std::string target) {
  // The handler keeps its own copy of target, as it is called after this function has returned.
  return [target](const TestHttpServer::Request& request) {
    if (request.path == "/owner/pomly/releases/latest") {
      return TestHttpServer::Redirect(request.address + target);
    }
    TestHttpServer::Response page;
    page.body = "<html>release</html>";
    return page;
  };
}

TEST_F(ReleaseCheckTest, TheLatestVersionGivesTheSuccessLine) {
  TestHttpServer server(latestRedirectsTo("/owner/pomly/releases/tag/v1.4.2"));
  checkForUpdates(app_, against(server));
  EXPECT_EQ(out_.str(),
            replaced(ui::Sprint(ui::Level::kSuccess,
                                "Congratulations, you are using the latest version of pomly")));
  // The recorded paths show that the redirect was really followed to the tag page, with no request
  // beyond it.
  EXPECT_EQ(server.paths(), (std::vector<std::string>{"/owner/pomly/releases/latest",
                                                      "/owner/pomly/releases/tag/v1.4.2"}));
}

TEST_F(ReleaseCheckTest, AnyOtherTagIsANewRelease) {
  // Tags are compared with app_.version as plain strings, so a later, an earlier and a pre-release
  // tag, and even "V1.4.2" against "v1.4.2", all count as new.
  for (const char* tag : {"v1.5.0", "v1.4.1", "v1.4.2-rc1", "V1.4.2"}) {
    out_.str("");
    // The new-release branch changes the warning style, so each round starts from a reset printer
    // and shows that the check sets the style itself.
    ui::ResetForTesting();
    ui::SetOutput(&out_);
    TestHttpServer server(latestRedirectsTo(std::string("/owner/pomly/releases/tag/") + tag));
    checkForUpdates(app_, against(server));
    const std::string address = server.address() + "/owner/pomly/releases/tag/" + tag;
    // The escape codes are spelled out, which pins the colours as well: black on yellow for the
    // label, yellow for the text.
    EXPECT_EQ(out_.str(), replaced("\x1b[43;30m UPDATE AVAILABLE \x1b[0m \x1b[33mA new release "
                                   "of pomly is available: " +
                                   std::string(tag) + " at " + address + "\x1b[0m"))
        << tag;
  }
}

// The exchange succeeds in each of these cases; it is the final address that tagOf turns down.
TEST_F(ReleaseCheckTest, AnAnswerThatIsNoTagPageIsAMismatch) {
  const std::string error = replaced(ui::Sprint(ui::Level::kError, "Failed to get latest version"));
  // The latest-release address answered without a redirect.
  {
    // Without a redirect the final address stays at "/releases/latest", which lacks the
    // "/releases/tag/" prefix.
    TestHttpServer server(
        [](const TestHttpServer::Request&) { return TestHttpServer::Response{}; });
    checkForUpdates(app_, against(server));
    EXPECT_EQ(out_.str(), error);
  }
  // Redirects elsewhere: another repository, the releases list, a tag page
  // without a tag.
  for (const char* target : {"/other/pomly/releases/tag/v1.5.0", "/owner/pomly/releases",
                             "/owner/pomly/releases/tag/"}) {
    // The first two targets fail tagOf's prefix test. The third passes it but leaves nothing after
    // the prefix, which also gives nullopt.
    out_.str("");
    TestHttpServer server(latestRedirectsTo(target));
    checkForUpdates(app_, against(server));
    EXPECT_EQ(out_.str(), error) << target;
  }
}

TEST_F(ReleaseCheckTest, AFailedExchangeIsAnHttpError) {
  const std::string error =
      replaced(ui::Sprint(ui::Level::kError, "HTTP Error: Failed to check for update"));
  // The chain goes from the latest-release address to /hop/10, down to /hop/1 and then to the tag
  // page: 1 + 10 redirects, one more than the 10 checkForUpdates allows.
  const auto handler = [](const TestHttpServer::Request& request) {
    TestHttpServer::Response r;
    if (request.path == "/owner/pomly/releases/latest") {
      return TestHttpServer::Redirect("/hop/10");
    }
    if (request.path.starts_with("/hop/")) {
      // Skips the five characters of "/hop/", so "/hop/10" gives 10.
      const int n = std::stoi(request.path.substr(5));
      // The last hop lands on a tag page, so that only the count can fail.
      return TestHttpServer::Redirect(n > 1 ? "/hop/" + std::to_string(n - 1)
                                            : "/owner/pomly/releases/tag/v1.4.2");
    }
    if (request.path == "/owner/pomly/releases/tag/v1.4.2") return r;
    r.never_answer = true;
    return r;
  };
  // Eleven redirects in all: the latest-release address and ten hops.
  {
    TestHttpServer server(handler);
    checkForUpdates(app_, against(server));
    EXPECT_EQ(out_.str(), error);
  }
  // A server that never answers, with a short limit.
  {
    out_.str("");
    TestHttpServer server([](const TestHttpServer::Request&) {
      TestHttpServer::Response r;
      r.never_answer = true;
      return r;
    });
    // The bound of 5s leaves a slow machine ample room beyond the 300ms limit, yet still shows
    // that the limit ended the wait.
    const auto started = std::chrono::steady_clock::now();
    checkForUpdates(app_, against(server, 300ms));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_EQ(out_.str(), error);
  }
  // No server at all.
  out_.str("");
  // The base is put together by hand because against needs a running server.
  const std::string base =
      "http://127.0.0.1:" + std::to_string(TestHttpServer::ClosedPort()) + "/owner/pomly";
  checkForUpdates(app_, {base, 5s, {nullptr, std::chrono::hours(1)}});
  EXPECT_EQ(out_.str(), error);
}

TEST_F(ReleaseCheckTest, TenRedirectsStillReachTheTag) {
  // One hop fewer than the failing chain: latest to /hop/9, down to /hop/1, then the tag page, 1 +
  // 9 = 10 redirects, exactly the limit.
  TestHttpServer server([](const TestHttpServer::Request& request) {
    if (request.path == "/owner/pomly/releases/latest") return TestHttpServer::Redirect("/hop/9");
    if (!request.path.starts_with("/hop/")) return TestHttpServer::Response{};
    const int n = std::stoi(request.path.substr(5));
    return TestHttpServer::Redirect(n > 1 ? "/hop/" + std::to_string(n - 1)
                                          : "/owner/pomly/releases/tag/v1.4.2");
  });
  checkForUpdates(app_, against(server));
  EXPECT_EQ(out_.str(),
            replaced(ui::Sprint(ui::Level::kSuccess,
                                "Congratulations, you are using the latest version of pomly")));
}

TEST_F(ReleaseCheckTest, PlainModeWritesTheSpinnerTextOnceAndNoEscapes) {
  ui::SetPlain(true);
  {
    TestHttpServer server(latestRedirectsTo("/owner/pomly/releases/tag/v1.4.2"));
    checkForUpdates(app_, against(server));
  }
  {
    TestHttpServer server(latestRedirectsTo("/owner/pomly/releases/tag/v1.5.0"));
    checkForUpdates(app_, against(server));
    // out_ holds both checks by now. In plain mode the spinner text stays as a line of its own
    // instead of being erased, and the notice's label becomes ordinary text with a colon.
    EXPECT_EQ(out_.str(),
              "Checking for updates...\n"
              "Congratulations, you are using the latest version of pomly\n"
              "Checking for updates...\n"
              "UPDATE AVAILABLE: A new release of pomly is available: v1.5.0 at " +
                  server.address() + "/owner/pomly/releases/tag/v1.5.0\n");
  }
  out_.str("");
  TestHttpServer server(latestRedirectsTo("/owner/pomly/releases"));
  checkForUpdates(app_, against(server));
  EXPECT_EQ(out_.str(), "Checking for updates...\nFailed to get latest version\n");
}

}  // namespace
}  // namespace pomly::app
