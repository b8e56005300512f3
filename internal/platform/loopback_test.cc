// The port search against real loopback sockets, alike on every system.
#include "internal/platform/loopback.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "internal/platform/http_test_server.h"
#include "internal/platform/loopback_client.h"

namespace pomly::platform {
namespace {

// Runs the search first with port 0, passing each port found back in as a fixed request, then with
// a port a TestHttpServer listens on, where it must throw.
TEST(LoopbackTest, PortZeroPicksAPortLeftFreeOnBothAddresses) {
  std::set<uint16_t> picked;
  for (int i = 0; i < 3; ++i) {
    const LoopbackPort found = FindLoopbackPort(0);
    ASSERT_NE(found.port, 0);
    picked.insert(found.port);
    // Nothing stays bound: the server takes the port next.
    EXPECT_FALSE(LoopbackClient::Accepting(found.port));
    EXPECT_EQ(FindLoopbackPort(found.port).port, found.port);
  }
  // One repeat among the three is allowed, since a released port may be picked again; three equal
  // ports fail.
  EXPECT_GT(picked.size(), 1u);
}

TEST(LoopbackTest, PortInUseNamesTheAddressAndTheSystemsReason) {
  const TestHttpServer taken(
      [](const TestHttpServer::Request&) { return TestHttpServer::Response{}; });
  const auto port = static_cast<uint16_t>(taken.port());
  const std::string prefix = fmt::format("unable to listen on 127.0.0.1:{}: ", port);
  try {
    (void)FindLoopbackPort(port);
    ADD_FAILURE() << "found a port in use free";
  } catch (const Error& err) {
    EXPECT_EQ(err.code(), Code::kIo);
    EXPECT_THAT(err.what(), ::testing::StartsWith(prefix));
    EXPECT_GT(std::string(err.what()).size(), prefix.size());
  }
}

}  // namespace
}  // namespace pomly::platform
