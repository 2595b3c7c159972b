/*
 * Waits on one socket against a steady-clock deadline.
 */
#include "platform/Poll.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "platform/TcpError.h"

namespace kovra::platform {

std::chrono::milliseconds TimeLeft(std::chrono::steady_clock::time_point deadline) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                 std::chrono::steady_clock::now());
}

bool PollFor(int fd, short events, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{fd, events, 0};
        // A deadline already passed becomes a zero time-out, one check that does not block; after
        // EINTR the loop polls again with only what is left.
        int n = ::poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
        if (n > 0) {
            return true;
        }
        if (n == 0) {
            return false;
        }
        if (errno != EINTR) {
            throw TcpError(SystemErrorText(errno));
        }
    }
}

}  // namespace kovra::platform
