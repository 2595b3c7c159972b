/*
 * Binds one listening socket and accepts connections from it under a time-out. Listen also creates
 * a pipe, whose read end Accept polls together with the socket; Close closes the socket and writes
 * a byte to the pipe, so an Accept blocked on another thread wakes and returns nothing. mutex_
 * guards the three descriptors: Accept copies them under the lock, polls without it and takes it
 * again to accept, so a Close in between is noticed. The pipe lives until the next Listen or the
 * destructor.
 */
#include "platform/TcpListener.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/SocketAddress.h"

namespace kovra::platform {

TcpListener::~TcpListener() {
    Close();
    // The pipe goes last, after Close has written its wake byte into it.
    ClosePipe();
}

void TcpListener::Listen(const std::string& address, std::uint16_t port) {
    Close();
    {
        std::lock_guard lock(mutex_);
        // The old pipe may still hold the wake byte of a Close; a fresh pipe keeps the new
        // listener's Accept from waking at once.
        ClosePipe();
    }
    sockaddr_storage addr{};
    socklen_t len = 0;
    // An empty address listens on every IPv4 interface only.
    if (address.empty()) {
        auto* in = reinterpret_cast<sockaddr_in*>(&addr);
        in->sin_family = AF_INET;
        in->sin_addr.s_addr = htonl(INADDR_ANY);
        in->sin_port = htons(port);
        len = sizeof(sockaddr_in);
    } else if (auto parsed = NumericAddress(address, port)) {
        // A link-local address binds only with its zone, which the parse keeps.
        addr = parsed->storage;
        len = parsed->length;
    } else {
        throw TcpError("Invalid listening address: " + address);
    }
    int fd = ::socket(addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw TcpError(SystemErrorText(errno));
    }
    // At most 16 pending connections are queued.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, 16) != 0) {
        int error = errno;
        ::close(fd);
        throw TcpError(SystemErrorText(error));
    }
    // Non-blocking, so accept4 returns EAGAIN instead of blocking when a connection reported by
    // poll has gone before it is taken.
    SetNonBlocking(fd);
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        int error = errno;
        ::close(fd);
        throw TcpError(SystemErrorText(error));
    }
    // The descriptors become visible only when all were made; each failure above closes what it
    // had opened.
    std::lock_guard lock(mutex_);
    fd_ = fd;
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
}

bool TcpListener::Listening() const {
    std::lock_guard lock(mutex_);
    return fd_ >= 0;
}

std::uint16_t TcpListener::Port() const {
    std::lock_guard lock(mutex_);
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    // 0 when not listening; after Listen with port 0 this gives the port the system picked.
    if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        return 0;
    }
    return PortOf(addr);
}

std::unique_ptr<TcpClient> TcpListener::Accept(std::chrono::milliseconds timeout) {
    int fd = -1;
    int wake = -1;
    {
        std::lock_guard lock(mutex_);
        // Copies are taken so poll runs without the lock and Close can run meanwhile.
        fd = fd_;
        wake = wakeRead_;
    }
    if (fd < 0) {
        return nullptr;
    }
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() < 0) {
            return nullptr;
        }
        pollfd p[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
        int n = ::poll(p, 2, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw TcpError(SystemErrorText(errno));
        }
        // The wake byte is not read, so the pipe stays readable until the next Listen replaces it.
        if (n == 0 || (p[1].revents & POLLIN) != 0) {
            return nullptr;
        }
        std::lock_guard lock(mutex_);
        // The accept runs under the lock, so Close cannot close the socket between this check and
        // accept4.
        if (fd_ != fd) {
            return nullptr;  // closed meanwhile
        }
        int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) {
            return std::make_unique<TcpClient>(client);
        }
        // Passing failures, such as a connection aborted before it was taken, go back to polling
        // with the time left.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED) {
            throw TcpError(SystemErrorText(errno));
        }
    }
}

void TcpListener::Close() {
    std::lock_guard lock(mutex_);
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (wakeWrite_ >= 0) {
        char byte = 1;  // wakes an Accept waiting on another thread
        // The pipe is non-blocking, so a full pipe cannot stall Close; the write's result does not
        // matter.
        [[maybe_unused]] auto ignored = ::write(wakeWrite_, &byte, 1);
    }
}

void TcpListener::ClosePipe() {
    // Each end is closed at most once and then marked -1.
    for (int* fd : {&wakeRead_, &wakeWrite_}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
}

}  // namespace kovra::platform
