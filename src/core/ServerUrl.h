#pragma once
// A server written as a URL, the way curl and lftp take one:
// scheme://[user[:password]@]host[:port][/path], with ftp://, ftps:// (TLS from the first byte)
// and sftp://. Used wherever a person types a server: the quick-connect bar and the command line.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/ConnectionSettings.h"

namespace kovra {

struct ServerUrl {
    Protocol protocol = Protocol::kFtp;
    std::optional<Encryption> encryption;  // ftps://: implicit TLS; ftp:// and sftp:// say none
    std::string host;                      // without the brackets of an IPv6 address
    std::optional<std::uint16_t> port;
    std::optional<std::string> user;      // percent-escapes decoded
    std::optional<std::string> password;  // after "user:"; percent-escapes decoded
    std::string path;                     // "/folder/sub", decoded; empty without one
};

// Whether the text is written as a URL at all (it has "://").
bool IsServerUrl(std::string_view text);

// The URL's parts; the reason in words when it is not one of ours: an unknown scheme, no host, a
// port that is not one, a broken percent-escape or a name that would hold a line end or NUL.
std::variant<ServerUrl, std::string> ParseServerUrl(std::string_view text);

}  // namespace kovra
