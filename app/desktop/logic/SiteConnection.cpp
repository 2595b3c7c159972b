#include "SiteConnection.h"

#include "common/Numbers.h"
#include "settings/Choices.h"

namespace kovra::desktop {

std::variant<SiteConnection, std::string> ConnectionOfSite(const SiteRecord& site) {
    SiteConnection connection;
    if (!site.port.empty()) {
        const std::optional<std::uint16_t> port = PortNumber(site.port);
        if (!port) {
            return "The site \"" + site.label + "\" has no valid port: \"" + site.port + "\"";
        }
        connection.port = *port;
    }
    const std::optional<Encryption> encryption = EncryptionFromText(site.encryption);
    if (!encryption) {
        return "The site \"" + site.label + "\" has an unknown encryption: \"" + site.encryption +
               "\"";
    }
    connection.encryption = *encryption;
    connection.host = site.host;
    connection.username = site.username;
    connection.password = site.password;
    if (site.authenticationType == "1") {
        connection.username = kAnonymousUser;
        if (connection.password.empty()) {
            connection.password = kAnonymousPassword;
        }
    }
    connection.connectionType = site.connectionType;
    connection.transferType = site.transferType;
    connection.remoteFolder = site.defaultRemoteFolder;
    connection.localFolder = site.defaultLocalFolder;
    return connection;
}

}  // namespace kovra::desktop
