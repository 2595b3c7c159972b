#include "SiteConnection.h"

#include "common/Numbers.h"
#include "settings/Choices.h"

namespace kovra::desktop {

std::variant<SiteConnection, std::string> ConnectionOfSite(const TMyTreeNode& site) {
    SiteConnection connection;
    if (!site.Port.empty()) {
        const std::optional<std::uint16_t> port = PortNumber(site.Port);
        if (!port) {
            return "The site \"" + site.Label + "\" has no valid port: \"" + site.Port + "\"";
        }
        connection.port = *port;
    }
    const std::optional<Encryption> encryption = EncryptionFromText(site.Encryption);
    if (!encryption) {
        return "The site \"" + site.Label + "\" has an unknown encryption: \"" + site.Encryption +
               "\"";
    }
    connection.encryption = *encryption;
    connection.host = site.Host;
    connection.username = site.Username;
    connection.password = site.Password;
    if (site.AuthenticationType == "1") {
        connection.username = kAnonymousUser;
        if (connection.password.empty()) {
            connection.password = kAnonymousPassword;
        }
    }
    connection.connectionType = site.ConnectionType;
    connection.transferType = site.TransferType;
    connection.remoteFolder = site.DefaultRemoteFolder;
    connection.localFolder = site.DefaultLocalFolder;
    return connection;
}

}  // namespace kovra::desktop
