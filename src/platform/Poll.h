#pragma once
// Waiting on one non-blocking socket under a deadline: how TcpClient and TlsStream make their
// calls look blocking with a time-out.

#include <chrono>

namespace kovra::platform {

// The time from now until the deadline; negative once it has passed.
std::chrono::milliseconds TimeLeft(std::chrono::steady_clock::time_point deadline);

// Waits for the events on fd; false on time-out. EINTR restarts with the time that is left.
// Throws TcpError when poll fails.
bool PollFor(int fd, short events, std::chrono::milliseconds timeout);

}  // namespace kovra::platform
