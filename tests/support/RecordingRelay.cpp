#include "RecordingRelay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "Loopback.h"

namespace kovra::test {
namespace {

// Returns a raw descriptor or -1; the caller wraps it in a UniqueFd.
int ConnectTo(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// send may write less than asked, so this loops until all is out. MSG_NOSIGNAL turns a closed peer
// into an error instead of a SIGPIPE that would end the test process.
bool SendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

RecordingRelay::RecordingRelay(std::uint16_t target)
    : target_(target), listener_(ListenOnLoopback()) {
    port_ = LocalPort(listener_.Get());
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("relay: pipe2: ") + std::strerror(errno));
    }
    wakeRead_.Reset(fds[0]);
    wakeWrite_.Reset(fds[1]);
    // The thread starts last, once the listener, the port and the wake pipe are all set.
    thread_ = std::thread([this] { Run(); });
}

RecordingRelay::~RecordingRelay() {
    char byte = 1;
    // The byte is never read, so the pipe stays readable and whichever loop is blocked, Relay and
    // then Run, returns before the join.
    [[maybe_unused]] auto ignored = ::write(wakeWrite_.Get(), &byte, 1);
    thread_.join();
}

std::string RecordingRelay::ClientBytes() const {
    std::lock_guard lock(mutex_);
    return clientBytes_;
}

int RecordingRelay::Connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

void RecordingRelay::Run() {
    for (;;) {
        pollfd p[2] = {{listener_.Get(), POLLIN, 0}, {wakeRead_.Get(), POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // Shutdown is checked before accept, so a client still pending at that point is not
        // served.
        if (p[1].revents != 0) {
            return;
        }
        int client = ::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            // Counted before the target is dialled, so a connection whose target refuses is still
            // counted.
            ++connections_;
        }
        // Relay runs on this thread; the listener is not polled again until this connection ends.
        Relay(client);
    }
}

void RecordingRelay::Relay(int client) {
    UniqueFd from(client);
    UniqueFd to(ConnectTo(target_));
    if (!to.Valid()) {
        // The client socket closes here when from goes out of scope.
        return;
    }
    char buffer[16384];
    for (;;) {
        pollfd p[3] = {
            {from.Get(), POLLIN, 0}, {to.Get(), POLLIN, 0}, {wakeRead_.Get(), POLLIN, 0}};
        if (::poll(p, 3, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (p[2].revents != 0) {
            return;  // the wake byte stays in the pipe, so Run ends too
        }
        // Both directions are handled in one poll round; POLLHUP or POLLERR make recv return 0 or
        // -1, which ends the relay.
        for (int side = 0; side < 2; ++side) {
            if (p[side].revents == 0) {
                continue;
            }
            const int source = side == 0 ? from.Get() : to.Get();
            const int sink = side == 0 ? to.Get() : from.Get();
            ssize_t n = ::recv(source, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR) {
                // The data stays in the socket, so the next poll reports that side again.
                continue;
            }
            if (n <= 0) {
                return;  // either end gone: both go
            }
            if (side == 0) {
                std::lock_guard lock(mutex_);
                // Recorded before forwarding, so ClientBytes holds the data even when the send to
                // the server fails.
                clientBytes_.append(buffer, static_cast<std::size_t>(n));
            }
            if (!SendAll(sink, buffer, static_cast<std::size_t>(n))) {
                return;
            }
        }
    }
}

}  // namespace kovra::test
