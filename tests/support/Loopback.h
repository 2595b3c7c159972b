#pragma once
// Small helpers for TCP on 127.0.0.1 (and ::1) with plain POSIX sockets.

#include <cstdint>

#include "UniqueFd.h"

namespace kovra::test {

// A listening socket on 127.0.0.1; port 0 lets the system choose. Throws std::runtime_error.
UniqueFd ListenOnLoopback(std::uint16_t port = 0);
// The local port a socket is bound to.
std::uint16_t LocalPort(int fd);
// True when nothing on this machine holds the port on 127.0.0.1 right now.
bool LoopbackPortIsFree(std::uint16_t port);
// A port that was free a moment ago, chosen by the system. Throws std::runtime_error.
std::uint16_t FreeLoopbackPort();
// True when something accepts a TCP connection on 127.0.0.1:port.
bool LoopbackPortAccepts(std::uint16_t port);
// True when something accepts a TCP connection on [::1]:port.
bool Ipv6LoopbackPortAccepts(std::uint16_t port);

}  // namespace kovra::test
