/*
 * Turns a stored site record, or the quick-connect bar's values, into the settings a connection is
 * opened with. ConnectionOfSite checks the site's protocol, port and encryption texts in that
 * order, and returns the message of the first that fails instead of settings. The bar's values
 * come checked already, so ConnectionOfBar cannot fail; it takes data mode, transfer mode, start
 * folder and charset from the global defaults. Both give SFTP the known_hosts file in the data
 * folder through UseSsh.
 */
#include "SiteConnection.h"

#include "common/Numbers.h"
#include "settings/Choices.h"
#include "settings/KnownHostsStore.h"

namespace kovra::desktop {
namespace {

// Only called for SFTP. The bar passes an empty key file, so it logs in without one.
void UseSsh(ConnectionSettings& settings, const std::filesystem::path& dataFolder,
            const std::string& keyFile) {
    settings.ssh.knownHostsFile = KnownHostsPath(dataFolder).string();
    settings.ssh.keyFile = keyFile;
}

}  // namespace

std::variant<SiteConnection, std::string> ConnectionOfSite(
    const SiteRecord& site, const std::filesystem::path& dataFolder) {
    SiteConnection connection;
    const std::optional<Protocol> protocol = ProtocolFromType(site.protocolType);
    if (!protocol) {
        return "The site \"" + site.label + "\" has an unknown protocol: \"" + site.protocolType +
               "\"";
    }
    // Set before the stored port is read, so an empty port keeps it: an SFTP site with port ""
    // gets 22, and one with "2222" gets 2222.
    connection.settings.port = *protocol == Protocol::kSftp ? 22 : 21;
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
    settings.protocol = *protocol;
    if (settings.protocol == Protocol::kSftp) {
        UseSsh(settings, dataFolder, site.keyFile);
    }
    settings.encryption = *encryption;
    settings.host = site.host;
    settings.user = site.username;
    settings.password = Password(site.password);
    // Only the exact text "1" makes the login anonymous. The stored user name is then replaced,
    // but a stored password is kept.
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
                                   const ConnectionDefaults& defaults,
                                   const std::filesystem::path& dataFolder) {
    ConnectionSettings settings;
    settings.protocol = bar.protocol;
    if (settings.protocol == Protocol::kSftp) {
        UseSsh(settings, dataFolder, {});
    }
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
