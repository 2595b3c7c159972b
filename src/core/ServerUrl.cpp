/*
 * Splits a typed server address into a ServerUrl, or into a sentence saying why it cannot.
 * ParseServerUrl cuts the text at the first "://" and maps the scheme to a protocol and
 * encryption. It then takes the path from the first '/', the login up to the last '@' before that,
 * and finally the host and port. Path, user and password are percent-decoded by Decoded; host and
 * port are taken as written. Every failure returns a message, never a partly filled URL.
 */
#include "core/ServerUrl.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace kovra {
namespace {

constexpr std::string_view kSeparator = "://";

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Returns -1 for any character that is not a hex digit, which Decoded takes as a broken escape.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// "%40" as "@". Nothing for a broken escape, or for a control character that a server name,
// path or login could smuggle into a command line.
std::optional<std::string> Decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // The test i + 2 < size makes sure both digits exist, so "%4" at the end or a lone "%"
            // fails. In "a%40b" the escape at index 1 gives '@', i moves to 3, and the loop's ++i
            // continues at 'b'.
            const int high = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        // The test runs on the decoded character, so "%0D" is refused just like a literal CR.
        if (c == '\0' || c == '\r' || c == '\n') {
            return std::nullopt;
        }
        out += c;
    }
    return out;
}

}  // namespace

bool IsServerUrl(std::string_view text) {
    // Checks only for "://"; ParseServerUrl can still reject the text.
    return text.find(kSeparator) != std::string_view::npos;
}

std::variant<ServerUrl, std::string> ParseServerUrl(std::string_view text) {
    const std::size_t separator = text.find(kSeparator);
    if (separator == std::string_view::npos) {
        return std::string("Not a URL: ") + std::string(text);
    }
    ServerUrl url;
    const std::string scheme = Lower(text.substr(0, separator));
    if (scheme == "sftp") {
        url.protocol = Protocol::kSftp;
    } else if (scheme == "ftps") {
        url.encryption = Encryption::kImplicit;
    } else if (scheme != "ftp") {
        return std::string("The address must start with ftp://, ftps:// or sftp://.");
    }
    std::string_view rest = text.substr(separator + kSeparator.size());
    const std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    if (slash != std::string_view::npos) {
        const std::optional<std::string> path = Decoded(rest.substr(slash));
        if (!path) {
            return std::string("The folder in the address is not valid.");
        }
        url.path = *path;
    }
    // A login may hold "@" itself: the host starts after the last one.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view login = authority.substr(0, at);
        // The first ':' in the login ends the user name, so a password may hold ':'.
        // "a@b:p:q@host" gives user "a@b" and password "p:q".
        const std::size_t colon = login.find(':');
        url.user = Decoded(login.substr(0, colon));
        if (colon != std::string_view::npos) {
            url.password = Decoded(login.substr(colon + 1));
            if (!url.password) {
                return std::string("The password in the address is not valid.");
            }
        }
        // The password is checked first, so when both parts are broken the message names the
        // password.
        if (!url.user) {
            return std::string("The user name in the address is not valid.");
        }
        authority = authority.substr(at + 1);
    }
    std::string_view port;
    bool portWritten = false;
    // "[::1]:21" gives host "::1" and port "21", and "[::1]" gives no port. "[::1]:" counts as a
    // written port that is empty, which is rejected below.
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            return std::string("The address has an IPv6 host without its closing bracket.");
        }
        url.host = std::string(authority.substr(1, close - 1));
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty() && !after.starts_with(':')) {
            return std::string("The address has something after its IPv6 host.");
        }
        portWritten = !after.empty();
        port = portWritten ? after.substr(1) : after;
    } else {
        const std::size_t colon = authority.rfind(':');
        // Two colons or more without brackets: an IPv6 address, no port.
        if (colon != std::string_view::npos && authority.find(':') == colon) {
            port = authority.substr(colon + 1);
            portWritten = true;
            authority = authority.substr(0, colon);
        }
        url.host = std::string(authority);
    }
    // "[]" leaves the host empty and is refused here too.
    if (url.host.empty() || url.host.find_first_of(" \t\r\n") != std::string::npos) {
        return std::string("The address names no host.");
    }
    if (portWritten) {
        unsigned value = 0;
        // from_chars into an unsigned value refuses a sign, trailing text such as "21x", and
        // values that overflow. The range test then refuses 0 and "65536".
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (port.empty() || error != std::errc() || end != port.data() + port.size() ||
            value == 0 || value > 65535) {
            return std::string("The port in the address is not a number from 1 to 65535.");
        }
        url.port = static_cast<std::uint16_t>(value);
    }
    return url;
}

}  // namespace kovra
