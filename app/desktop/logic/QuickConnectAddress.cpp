#include "QuickConnectAddress.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

#include "EncryptionChoice.h"
#include "ProtocolChoice.h"

namespace kovra::desktop {
namespace {

constexpr std::string_view kSeparator = "://";

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

struct Scheme {
    Protocol protocol;
    std::optional<Encryption> encryption;  // nothing: the bar's choice stays
};

std::optional<Scheme> SchemeNamed(std::string_view name) {
    const std::string lower = Lower(name);
    if (lower == "ftp") {
        return Scheme{Protocol::kFtp, std::nullopt};
    }
    if (lower == "ftps") {
        return Scheme{Protocol::kFtp, Encryption::kImplicit};
    }
    if (lower == "sftp") {
        return Scheme{Protocol::kSftp, std::nullopt};
    }
    return std::nullopt;
}

// "host", "host:port", "[v6]" or "[v6]:port": the host (without brackets) and the port text, if
// any.
void SplitHostPort(std::string_view text, std::string& host, std::optional<std::string>& port) {
    std::size_t portColon = std::string_view::npos;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close != std::string_view::npos) {
            host = std::string(text.substr(1, close - 1));
            if (close + 1 < text.size() && text[close + 1] == ':') {
                portColon = close + 1;
            }
        } else {
            host = std::string(text);
        }
    } else {
        portColon = text.rfind(':');
        // Two colons or more without brackets: an IPv6 address, no port.
        if (portColon != std::string_view::npos && text.find(':') != portColon) {
            portColon = std::string_view::npos;
        }
        host = std::string(text.substr(0, portColon));
    }
    if (portColon != std::string_view::npos) {
        port = std::string(text.substr(portColon + 1));
    }
}

}  // namespace

std::variant<QuickConnectFields, std::string> ResolveQuickConnectAddress(QuickConnectFields bar) {
    const std::size_t separator = bar.host.find(kSeparator);
    if (separator == std::string::npos) {
        return bar;
    }
    const std::optional<Scheme> scheme =
        SchemeNamed(std::string_view(bar.host).substr(0, separator));
    if (!scheme) {
        return std::string(kUnknownScheme);
    }
    std::string_view authority = std::string_view(bar.host).substr(separator + kSeparator.size());
    authority = authority.substr(0, authority.find('/'));
    // A user name may hold "@" itself: the host starts after the last one.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view login = authority.substr(0, at);
        const std::size_t colon = login.find(':');
        bar.username = std::string(login.substr(0, colon));
        if (colon != std::string_view::npos) {
            bar.password = std::string(login.substr(colon + 1));
        }
        authority = authority.substr(at + 1);
    }
    std::optional<std::string> port;
    SplitHostPort(authority, bar.host, port);

    if (const auto moved = PortAfterProtocolChange(scheme->protocol, bar.encryption, bar.port)) {
        bar.port = *moved;
    }
    bar.protocol = scheme->protocol;
    if (scheme->encryption) {
        bar.encryption = *scheme->encryption;
        if (const auto moved = PortAfterEncryptionChange(bar.encryption, bar.port)) {
            bar.port = *moved;
        }
    }
    if (port) {
        bar.port = *port;
    }
    return bar;
}

}  // namespace kovra::desktop
