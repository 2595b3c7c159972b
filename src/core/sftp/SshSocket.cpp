/*
 * Opens the TCP connection for an SSH session. ConnectSocket resolves the host and tries each
 * address in getaddrinfo's order, returning the first socket that connects. TryAddress connects in
 * non-blocking mode so that poll can bound the wait. It then turns on TCP_NODELAY and puts the
 * socket back in blocking mode before handing it out.
 */
#include "core/sftp/SshSocket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/SocketAddress.h"
#include "platform/TcpError.h"

namespace kovra::sftp {
namespace {

struct AddrInfoFree {
    void operator()(addrinfo* info) const { freeaddrinfo(info); }
};

// One address within the time-out; the error number when it did not answer.
int TryAddress(const addrinfo& address, std::chrono::milliseconds timeout,
               platform::UniqueFd& out) {
    // SOCK_CLOEXEC keeps the socket out of programs started with exec.
    platform::UniqueFd fd(
        ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC, address.ai_protocol));
    if (!fd.Valid()) {
        return errno;
    }
    platform::SetNonBlocking(fd.Get());
    if (::connect(fd.Get(), address.ai_addr, address.ai_addrlen) != 0) {
        if (errno != EINPROGRESS) {
            return errno;
        }
        pollfd waiter{fd.Get(), POLLOUT, 0};
        // Each address gets the whole time-out, so a host with three unanswering addresses can
        // take three time-outs in all.
        const int ready = ::poll(&waiter, 1, static_cast<int>(timeout.count()));
        if (ready == 0) {
            return ETIMEDOUT;
        }
        if (ready < 0) {
            return errno;
        }
        int error = 0;
        socklen_t length = sizeof error;
        // Writability only says the connect has ended; SO_ERROR tells whether it failed, for
        // instance with ECONNREFUSED.
        if (::getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
            return errno;
        }
        if (error != 0) {
            return error;
        }
    }
    // SFTP waits for each write's answer: Nagle's delay would hold every small request back.
    const int noDelay = 1;
    ::setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK);  // libssh waits with its own poll
    out = std::move(fd);
    return 0;
}

}  // namespace

platform::UniqueFd ConnectSocket(const std::string& host, std::uint16_t port,
                                 std::chrono::milliseconds timeout) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string name = platform::UnbracketedHost(host);
    const int resolved = ::getaddrinfo(name.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (resolved != 0) {
        throw platform::TcpError(gai_strerror(resolved));
    }
    std::unique_ptr<addrinfo, AddrInfoFree> addresses(found);
    // Starts as ECONNREFUSED so the error has text even for an empty list; otherwise the last
    // address's error is the one thrown.
    int error = ECONNREFUSED;
    for (const addrinfo* a = addresses.get(); a != nullptr; a = a->ai_next) {
        platform::UniqueFd fd;
        error = TryAddress(*a, timeout, fd);
        if (error == 0) {
            return fd;
        }
    }
    throw platform::TcpError(std::strerror(error));
}

}  // namespace kovra::sftp
