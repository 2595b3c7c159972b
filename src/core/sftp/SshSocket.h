#pragma once
// The TCP connection under an SSH session, opened by us rather than by libssh so that a connect
// waits no longer than asked and another thread can end any wait on it (shutdown(2)).

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/UniqueFd.h"

namespace kovra::sftp {

// Resolves the host and connects to the first address that answers, each within the time-out;
// the socket comes back in blocking mode. Throws platform::TcpError with the system's text.
platform::UniqueFd ConnectSocket(const std::string& host, std::uint16_t port,
                                 std::chrono::milliseconds timeout);

}  // namespace kovra::sftp
