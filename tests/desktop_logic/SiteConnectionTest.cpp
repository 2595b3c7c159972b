#include <gtest/gtest.h>

#include <filesystem>

#include "SiteConnection.h"
#include "settings/KnownHostsStore.h"

namespace kovra::desktop {
namespace {

// The data folder the stores use; nothing is read or written in it here.
const std::filesystem::path kData = "/home/u/.config/kovra-ftp";

SiteRecord Site(std::string port, std::string authentication, std::string user,
                std::string password) {
    SiteRecord site;
    site.id = "0";
    site.label = "work";
    site.host = "ftp.example.net";
    site.port = std::move(port);
    site.username = std::move(user);
    site.password = std::move(password);
    site.connectionType = "ACTIVE";
    site.transferType = "A";
    site.defaultRemoteFolder = "/pub";
    site.defaultLocalFolder = "/home/u/in";
    site.authenticationType = std::move(authentication);
    return site;
}

TEST(SiteConnection, TakesTheSitesOwnValues) {
    const auto result = ConnectionOfSite(Site("2121", "0", "joe", "secret"), kData);
    ASSERT_TRUE(std::holds_alternative<SiteConnection>(result));
    const auto& c = std::get<SiteConnection>(result);
    EXPECT_EQ(c.settings.host, "ftp.example.net");
    EXPECT_EQ(c.settings.port, 2121);
    EXPECT_EQ(c.settings.user, "joe");
    EXPECT_EQ(c.settings.password.Reveal(), "secret");
    EXPECT_EQ(c.settings.mode, DataMode::kActive);         // stored "ACTIVE"
    EXPECT_EQ(c.settings.transfer, TransferMode::kAscii);  // stored "A"
    EXPECT_EQ(c.settings.startFolder, "/pub");
    EXPECT_EQ(c.localFolder, "/home/u/in");
}

TEST(SiteConnection, PortsOfHandEditedFiles) {
    struct Case {
        const char* port;
        int expected;  // 0: refused
    };
    const Case cases[] = {{"", 21},     {"21", 21}, {"1", 1},   {"65535", 65535}, {"0", 0},
                          {"65536", 0}, {"2 1", 0}, {"ftp", 0}, {"-21", 0}};
    for (const Case& c : cases) {
        const auto result = ConnectionOfSite(Site(c.port, "0", "joe", "secret"), kData);
        if (c.expected == 0) {
            ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.port;
            EXPECT_EQ(std::get<std::string>(result),
                      std::string("The site \"work\" has no valid port: \"") + c.port + "\"");
        } else {
            ASSERT_TRUE(std::holds_alternative<SiteConnection>(result)) << c.port;
            EXPECT_EQ(std::get<SiteConnection>(result).settings.port, c.expected) << c.port;
        }
    }
}

TEST(SiteConnection, AnonymousSitesLogInAsAnonymous) {
    struct Case {
        const char* authentication;
        const char* storedUser;
        const char* storedPassword;
        const char* user;
        const char* password;
    };
    const Case cases[] = {
        {"1", "", "", "anonymous", "anonymous@"},
        {"1", "", "me@example.net", "anonymous", "me@example.net"},
        {"0", "", "", "", ""},  // a regular site's empty texts are its own business
        {"", "joe", "pw", "joe", "pw"},
    };
    for (const Case& c : cases) {
        const auto result =
            ConnectionOfSite(Site("21", c.authentication, c.storedUser, c.storedPassword), kData);
        ASSERT_TRUE(std::holds_alternative<SiteConnection>(result));
        const ConnectionSettings& settings = std::get<SiteConnection>(result).settings;
        EXPECT_EQ(settings.user, c.user) << c.authentication;
        EXPECT_EQ(settings.password.Reveal(), c.password) << c.authentication;
    }
}

TEST(SiteConnection, EncryptionOfTheSite) {
    SiteRecord site = Site("21", "0", "joe", "secret");
    const std::pair<const char*, Encryption> known[] = {
        {"", Encryption::kPlain},
        {"EXPLICIT", Encryption::kExplicitIfOffered},
        {"EXPLICIT_REQUIRED", Encryption::kExplicitRequired},
        {"IMPLICIT", Encryption::kImplicit},
    };
    for (const auto& [text, expected] : known) {
        site.encryption = text;
        const auto result = ConnectionOfSite(site, kData);
        ASSERT_TRUE(std::holds_alternative<SiteConnection>(result)) << text;
        EXPECT_EQ(std::get<SiteConnection>(result).settings.encryption, expected) << text;
    }
    site.encryption = "tls";
    const auto refused = ConnectionOfSite(site, kData);
    ASSERT_TRUE(std::holds_alternative<std::string>(refused));
    EXPECT_EQ(std::get<std::string>(refused),
              "The site \"work\" has an unknown encryption: \"tls\"");
}

TEST(SiteConnection, TheBarGivesItsLoginAndTheOptionsGiveTheRest) {
    ConnectionDefaults defaults;
    defaults.connectionType = "ACTIVE";
    defaults.transferType = "A";
    defaults.defaultRemoteFolder = "/pub";
    defaults.charset = Charset::kKoi8R;
    const ConnectionSettings settings = ConnectionOfBar(
        {"ftp.example.net", "joe", "secret", "2121", Encryption::kImplicit}, defaults, kData);
    EXPECT_EQ(settings.host, "ftp.example.net");
    EXPECT_EQ(settings.port, 2121);
    EXPECT_EQ(settings.user, "joe");
    EXPECT_EQ(settings.password.Reveal(), "secret");
    EXPECT_EQ(settings.encryption, Encryption::kImplicit);
    EXPECT_EQ(settings.mode, DataMode::kActive);
    EXPECT_EQ(settings.transfer, TransferMode::kAscii);
    EXPECT_EQ(settings.startFolder, "/pub");
    EXPECT_EQ(settings.charset, Charset::kKoi8R);
    // The global options' built-in choices: passive, binary.
    const ConnectionSettings plain =
        ConnectionOfBar({"h", "u", "p", "21"}, ConnectionDefaults{}, kData);
    EXPECT_EQ(plain.mode, DataMode::kPassive);
    EXPECT_EQ(plain.transfer, TransferMode::kBinary);
    EXPECT_EQ(plain.charset, Charset::kAuto);
}

// The stored protocol decides: an SFTP site logs in with its key file and trusts the keys of the
// data folder's known_hosts; a site without a port takes the protocol's; an FTP site carries no
// SSH login; a protocol that names none does not connect.
TEST(SiteConnection, ProtocolOfTheSite) {
    struct Case {
        const char* protocolType;
        const char* port;
        const char* keyFile;
        Protocol protocol;
        int expectedPort;
        const char* expectedKeyFile;
        bool knownHosts;
    };
    const Case cases[] = {
        {"", "", "", Protocol::kFtp, 21, "", false},
        {"0", "2121", "/k/id", Protocol::kFtp, 2121, "", false},
        {"1", "", "/home/u/.ssh/id_ed25519", Protocol::kSftp, 22, "/home/u/.ssh/id_ed25519", true},
        {"1", "2222", "", Protocol::kSftp, 2222, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.protocolType) + "/" + c.port);
        SiteRecord site = Site(c.port, "0", "joe", "secret");
        site.protocolType = c.protocolType;
        site.keyFile = c.keyFile;
        const auto result = ConnectionOfSite(site, kData);
        ASSERT_TRUE(std::holds_alternative<SiteConnection>(result));
        const ConnectionSettings& settings = std::get<SiteConnection>(result).settings;
        EXPECT_EQ(settings.protocol, c.protocol);
        EXPECT_EQ(settings.port, c.expectedPort);
        EXPECT_EQ(settings.ssh.keyFile, c.expectedKeyFile);
        EXPECT_EQ(settings.ssh.knownHostsFile,
                  c.knownHosts ? KnownHostsPath(kData).string() : std::string());
        EXPECT_EQ(settings.user, "joe");
    }
    SiteRecord odd = Site("22", "0", "joe", "secret");
    odd.protocolType = "ssh";
    const auto refused = ConnectionOfSite(odd, kData);
    ASSERT_TRUE(std::holds_alternative<std::string>(refused));
    EXPECT_EQ(std::get<std::string>(refused), "The site \"work\" has an unknown protocol: \"ssh\"");
}

TEST(SiteConnection, TheBarsProtocol) {
    const ConnectionSettings sftp = ConnectionOfBar(
        {"h", "u", "p", "2222", Encryption::kPlain, Protocol::kSftp}, ConnectionDefaults{}, kData);
    EXPECT_EQ(sftp.protocol, Protocol::kSftp);
    EXPECT_EQ(sftp.port, 2222);
    EXPECT_EQ(sftp.ssh.knownHostsFile, KnownHostsPath(kData).string());
    EXPECT_EQ(sftp.ssh.keyFile, "");
    const ConnectionSettings ftp =
        ConnectionOfBar({"h", "u", "p", "21"}, ConnectionDefaults{}, kData);
    EXPECT_EQ(ftp.protocol, Protocol::kFtp);
    EXPECT_EQ(ftp.ssh.knownHostsFile, "");
}

// A site's set by its stored name; a site stored before the choice, or with a name of no set,
// connects as Auto.
TEST(SiteConnection, CharacterSetOfTheSite) {
    const std::pair<const char*, Charset> cases[] = {{"ISO-8859-2", Charset::kLatin2},
                                                     {"Shift_JIS", Charset::kShiftJis},
                                                     {"", Charset::kAuto},
                                                     {"no such set", Charset::kAuto}};
    for (const auto& [stored, charset] : cases) {
        SiteRecord site = Site("21", "0", "joe", "secret");
        site.charset = stored;
        const auto result = ConnectionOfSite(site, kData);
        ASSERT_TRUE(std::holds_alternative<SiteConnection>(result)) << stored;
        EXPECT_EQ(std::get<SiteConnection>(result).settings.charset, charset) << stored;
    }
}

}  // namespace
}  // namespace kovra::desktop
