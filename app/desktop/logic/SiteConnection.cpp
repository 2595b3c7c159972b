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
        connection.settings.port = *port;
    }
    const std::optional<Encryption> encryption = EncryptionFromText(site.encryption);
    if (!encryption) {
        return "The site \"" + site.label + "\" has an unknown encryption: \"" + site.encryption +
               "\"";
    }
    ConnectionSettings& settings = connection.settings;
    settings.encryption = *encryption;
    settings.host = site.host;
    settings.user = site.username;
    settings.password = Password(site.password);
    if (site.authenticationType == "1") {
        settings.user = kAnonymousUser;
        if (settings.password.Empty()) {
            settings.password = Password(kAnonymousPassword);
        }
    }
    settings.mode = DataModeFromText(site.connectionType);
    settings.transfer = TransferModeFromText(site.transferType);
    settings.startFolder = site.defaultRemoteFolder;
    settings.charset = StoredCharset(site.charset);
    connection.localFolder = site.defaultLocalFolder;
    return connection;
}

ConnectionSettings ConnectionOfBar(const QuickConnectFields& bar,
                                   const ConnectionDefaults& defaults) {
    ConnectionSettings settings;
    settings.host = bar.host;
    settings.port = PortNumber(bar.port).value_or(21);
    settings.user = bar.username;
    settings.password = Password(bar.password);
    settings.encryption = bar.encryption;
    settings.mode = defaults.Mode();
    settings.transfer = defaults.Transfer();
    settings.startFolder = defaults.defaultRemoteFolder;
    settings.charset = defaults.charset;
    return settings;
}

}  // namespace kovra::desktop
