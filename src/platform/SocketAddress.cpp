/*
 * Converts between numeric address text and the sockaddr_storage that bind and connect take.
 * NumericAddress parses text through getaddrinfo restricted to numeric hosts and ports, and
 * AddressText goes the other way, showing IPv4-mapped IPv6 addresses as dotted IPv4 and adding a
 * zone to scoped IPv6 ones. WithoutZone and UnbracketedHost trim that text for peers and URLs, and
 * IsIpv6Address reuses the parser to tell the family. None of the functions keep any state.
 */
#include "platform/SocketAddress.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstring>
#include <memory>

namespace kovra::platform {

std::uint16_t PortOf(const sockaddr_storage& addr) {
    if (addr.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in*>(&addr)->sin_port);
    }
    if (addr.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&addr)->sin6_port);
    }
    return 0;
}

// Both brackets must be present, so "[::1" comes back unchanged; "[]" gives an empty string.
std::string UnbracketedHost(const std::string& host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        return host.substr(1, host.size() - 2);
    }
    return host;
}

std::optional<SocketAddress> NumericAddress(const std::string& text, std::uint16_t port) {
    // Empty text is turned down before the resolver is asked.
    if (text.empty()) {
        return std::nullopt;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The resolver, unlike inet_pton, reads an IPv6 zone into sin6_scope_id.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    // AI_NUMERICHOST means no name lookup happens; only the first result is used below.
    if (::getaddrinfo(text.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, &::freeaddrinfo);
    SocketAddress address;
    // The copy must fit the storage, or memcpy would write past it.
    if (found->ai_addrlen > sizeof address.storage) {
        return std::nullopt;
    }
    std::memcpy(&address.storage, found->ai_addr, found->ai_addrlen);
    address.length = found->ai_addrlen;
    return address;
}

std::string AddressText(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        auto* in = reinterpret_cast<const sockaddr_in*>(&address);
        ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        return text;
    }
    if (address.ss_family != AF_INET6) {
        return {};
    }
    auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address);
    if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr)) {
        ::inet_ntop(AF_INET, &in6->sin6_addr.s6_addr[12], text, sizeof text);
        return text;
    }
    ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    std::string result = text;
    // The zone is the interface name when one exists for the index, else the number: scope 2 with
    // no such interface gives "fe80::1%2".
    if (in6->sin6_scope_id != 0) {
        char name[IF_NAMESIZE] = {};
        result += '%';
        result += ::if_indextoname(in6->sin6_scope_id, name) != nullptr
                      ? std::string(name)
                      : std::to_string(in6->sin6_scope_id);
    }
    return result;
}

std::string WithoutZone(const std::string& address) {
    // find gives npos when there is no '%', and substr(0, npos) keeps the whole text.
    return address.substr(0, address.find('%'));
}

bool IsIpv6Address(const std::string& address) {
    // Port 0 only fills the parse; the family alone decides the answer.
    auto parsed = NumericAddress(address, 0);
    return parsed && parsed->storage.ss_family == AF_INET6;
}

// The flags already set are read first and kept; only O_NONBLOCK is added.
void SetNonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

}  // namespace kovra::platform
