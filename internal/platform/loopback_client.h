// A blocking TCP client of the loopback interface for tests of local
// servers: it sends raw request text, however malformed, and reads the raw
// reply. Compiled into the unit tests only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pomly::platform {

class LoopbackClient {
 public:
  // Connects to 127.0.0.1:port, or to [::1]:port with ipv6; connected()
  // tells whether it did. Each read waits at most 10 seconds.
  explicit LoopbackClient(uint16_t port, bool ipv6 = false);
  // Closes the connection.
  ~LoopbackClient();
  LoopbackClient(const LoopbackClient&) = delete;
  LoopbackClient& operator=(const LoopbackClient&) = delete;

  [[nodiscard]] bool connected() const;
  // Sends data, as much of it as the connection takes.
  void Send(std::string_view data);
  // The next bytes that arrive; "" once the server has closed the connection
  // (or the wait ran out).
  [[nodiscard]] std::string Receive();
  // Everything that arrives until the server closes the connection.
  [[nodiscard]] std::string ReceiveAll();

  // True when something accepts connections at 127.0.0.1:port.
  [[nodiscard]] static bool Accepting(uint16_t port);

 private:
  std::intptr_t socket_;  // the native handle; -1 when not connected
};

}  // namespace pomly::platform
