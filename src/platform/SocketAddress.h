#pragma once
// Numeric socket addresses as text and back: IPv4, IPv6 with the zone a link-local address needs,
// and the bracketed form URLs use.

#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <string>

namespace kovra::platform {

// A numeric address with a port, as bind and connect take it.
struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
};

// A numeric IPv4 or IPv6 address (an IPv6 one with its zone, "fe80::1%eth0" or "fe80::1%2") with
// the port; nothing when the text is no such address or names no interface here.
std::optional<SocketAddress> NumericAddress(const std::string& text, std::uint16_t port);
// The numeric text of an address as LocalAddress and PeerAddress give it.
std::string AddressText(const sockaddr_storage& address);
// The address without its zone: what the peer is told (EPRT), since a zone means nothing to it.
std::string WithoutZone(const std::string& address);

// The host without the brackets of a literal IPv6 address as URLs carry it ("[::1]" is "::1");
// any other text unchanged.
std::string UnbracketedHost(const std::string& host);
// A numeric IPv6 address (as LocalAddress and PeerAddress give it, with or without a zone), not
// an IPv4 one.
bool IsIpv6Address(const std::string& address);

// The port of an IPv4 or IPv6 address; 0 for another family.
std::uint16_t PortOf(const sockaddr_storage& address);
// Switches the descriptor to non-blocking mode (connects and accepts are waited on with poll).
void SetNonBlocking(int fd);

}  // namespace kovra::platform
