/*
 * Rewrites the quick-connect bar's values from a URL in the host box. The values come back
 * unchanged when the box holds no URL, and the parser's message comes back when it does not parse.
 */
#include "QuickConnectAddress.h"

#include "EncryptionChoice.h"
#include "ProtocolChoice.h"
#include "core/ServerUrl.h"

namespace kovra::desktop {

std::variant<QuickConnectFields, std::string> ResolveQuickConnectAddress(QuickConnectFields bar) {
    if (!IsServerUrl(bar.host)) {
        return bar;
    }
    const auto parsed = ParseServerUrl(bar.host);
    if (const auto* problem = std::get_if<std::string>(&parsed)) {
        return *problem;
    }
    const ServerUrl& url = std::get<ServerUrl>(parsed);
    bar.host = url.host;
    if (url.user) {
        bar.username = *url.user;
    }
    if (url.password) {
        bar.password = *url.password;
    }
    if (const auto moved = PortAfterProtocolChange(url.protocol, bar.encryption, bar.port)) {
        bar.port = *moved;
    }
    bar.protocol = url.protocol;
    if (url.encryption) {
        bar.encryption = *url.encryption;
        if (const auto moved = PortAfterEncryptionChange(bar.encryption, bar.port)) {
            bar.port = *moved;
        }
    }
    if (url.port) {
        bar.port = std::to_string(*url.port);
    }
    return bar;
}

}  // namespace kovra::desktop
