// The loopback addresses a local web server listens on: finding a port free
// on both of them, the options of the listening sockets, and the error that
// names an address that can't be taken. The server library makes its own
// sockets; these are the socket calls pomly makes around it.
#pragma once

#include <cstdint>
#include <string_view>

#include "internal/errors/error.h"

namespace pomly::platform {

// A port to serve on, and whether the system has an IPv6 loopback address
// (::1) to serve on besides 127.0.0.1.
struct LoopbackPort {
  uint16_t port = 0;
  bool ipv6 = false;
};

// Checks that port can be listened on at 127.0.0.1 and, where the system has
// IPv6, at [::1]; port 0 picks one free on both. Nothing stays bound: the
// server binds the port next. Throws pomly::Error kIo "unable to listen on
// <address>:<port>: <reason>", the reason being the system's text (e.g. the
// port is in use).
[[nodiscard]] LoopbackPort FindLoopbackPort(uint16_t port);

// Sets the options every listening socket of the server gets, the socket
// given as its native handle: a restarted server may take its port while
// old connections linger, but never a port another socket listens on.
void SetListenerOptions(std::uintptr_t socket);

// The error "unable to listen on <address>:<port>: <reason>" with the
// system's text for the last failed socket call of this thread.
[[nodiscard]] Error ListenError(std::string_view address, uint16_t port);

}  // namespace pomly::platform
