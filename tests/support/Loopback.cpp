#include "Loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "TestServers.h"

namespace kovra::test {
namespace {

sockaddr_in LoopbackAddress(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

UniqueFd NewSocket() {
    // SOCK_CLOEXEC keeps programs the tests exec from inheriting the socket.
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.Valid()) {
        throw std::runtime_error(std::string("socket failed: ") + std::strerror(errno));
    }
    return fd;
}

bool BindLoopback(int fd, std::uint16_t port) {
    const sockaddr_in address = LoopbackAddress(port);
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

}  // namespace

UniqueFd ListenOnLoopback(std::uint16_t port) {
    UniqueFd fd = NewSocket();
    const int on = 1;
    ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // The || short-circuits, so listen only runs after bind succeeded and errno describes
    // whichever call failed.
    if (!BindLoopback(fd.Get(), port) || ::listen(fd.Get(), 16) != 0) {
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " +
                                 std::strerror(errno));
    }
    return fd;
}

std::uint16_t LocalPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error(std::string("getsockname failed: ") + std::strerror(errno));
    }
    // After a bind to port 0 this is the port the system picked, converted back to host order.
    return ntohs(address.sin_port);
}

bool LoopbackPortIsFree(std::uint16_t port) {
    UniqueFd fd = NewSocket();
    // The bind succeeds only while no other socket holds the port, and the probe socket releases
    // it again on return.
    return BindLoopback(fd.Get(), port);
}

std::uint16_t FreeLoopbackPort() {
    UniqueFd fd = NewSocket();
    // Port 0 asks the system for a free port; once this socket closes, another process may take it
    // before the caller binds it.
    if (!BindLoopback(fd.Get(), 0)) {
        throw std::runtime_error(std::string("cannot bind 127.0.0.1: ") + std::strerror(errno));
    }
    return LocalPort(fd.Get());
}

bool Ipv6LoopbackAvailable() {
    UniqueFd fd(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    // Valid is checked first so bind never runs on a failed socket; sin6_port is zero, so this
    // only tests that ::1 can be bound at all.
    return fd.Valid() &&
           ::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

bool Ipv6LoopbackPortAccepts(std::uint16_t port) {
    UniqueFd fd(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.Valid()) {
        return false;
    }
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(port);
    address.sin6_addr = in6addr_loopback;
    int result;
    do {
        result = ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    // A retried connect may find the first attempt already finished and fail with EISCONN, which
    // still means the port accepted.
    return result == 0 || errno == EISCONN;
}

bool LoopbackPortAccepts(std::uint16_t port) {
    UniqueFd fd = NewSocket();
    const sockaddr_in address = LoopbackAddress(port);
    int result;
    do {
        result = ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    return result == 0 || errno == EISCONN;
}

}  // namespace kovra::test
