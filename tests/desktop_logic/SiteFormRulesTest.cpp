// The Site Properties dialog's rules without its widgets: the checks of OK in their order, the
// local folder's trailing separators, and a stored site read back into the dialog's choices.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SiteFormRules.h"
#include "support/TestServers.h"

namespace kovra::desktop {
namespace {

namespace fs = std::filesystem;

constexpr char kLabelMissing[] = "Please enter a valid site label.";
constexpr char kHostMissing[] = "Please enter a valid site host/IP.";
constexpr char kUserMissing[] = "Please enter a valid Username.";
constexpr char kPasswordMissing[] = "Please enter a valid password.";
constexpr char kPortInvalid[] = "Please enter a valid port number.";
constexpr char kLocalFolderMissing[] = "Please enter a valid local directory.";
constexpr char kKeyFileMissing[] = "Please enter a valid key file.";

// A site that passes every check without a local folder.
SiteValues GoodSite() {
    SiteValues values;
    values.label = "Work";
    values.host = "ftp.example.org";
    values.username = "bob";
    values.password = "secret";
    values.port = "21";
    return values;
}

bool NoFolderExists(const std::string&) {
    return false;
}

bool Exists(const std::string& folder) {
    return fs::exists(folder);
}

struct CheckCase {
    const char* name;
    void (*change)(SiteValues&);
    const char* message;  // nullptr: every check passes
    SiteTab tab;
};

TEST(SiteFormRules, ChecksInOrderWithMessageAndTab) {
    const CheckCase cases[] = {
        {"everything empty", [](SiteValues& v) { v = SiteValues{}; }, kLabelMissing,
         SiteTab::kGeneral},
        {"label empty", [](SiteValues& v) { v.label.clear(); }, kLabelMissing, SiteTab::kGeneral},
        {"host empty, user and port bad too",
         [](SiteValues& v) {
             v.host.clear();
             v.username.clear();
             v.port = "0";
         },
         kHostMissing, SiteTab::kGeneral},
        {"user empty, password too",
         [](SiteValues& v) {
             v.username.clear();
             v.password.clear();
         },
         kUserMissing, SiteTab::kGeneral},
        {"password empty", [](SiteValues& v) { v.password.clear(); }, kPasswordMissing,
         SiteTab::kGeneral},
        {"port empty, folder missing too",
         [](SiteValues& v) {
             v.port.clear();
             v.defaultLocalFolder = "/nowhere";
         },
         kPortInvalid, SiteTab::kType},
        {"local folder missing", [](SiteValues& v) { v.defaultLocalFolder = "/nowhere"; },
         kLocalFolderMissing, SiteTab::kActions},
        {"SFTP key file missing, local folder too",
         [](SiteValues& v) {
             v.protocol = Protocol::kSftp;
             v.keyFile = "/nowhere/id_ed25519";
             v.defaultLocalFolder = "/nowhere";
         },
         kKeyFileMissing, SiteTab::kType},
        {"SFTP with a key file needs no password, but the key",
         [](SiteValues& v) {
             v.protocol = Protocol::kSftp;
             v.keyFile = "/nowhere/id_ed25519";
             v.password.clear();
         },
         kKeyFileMissing, SiteTab::kType},
        {"SFTP without a key file needs the password",
         [](SiteValues& v) {
             v.protocol = Protocol::kSftp;
             v.password.clear();
         },
         kPasswordMissing, SiteTab::kGeneral},
        {"an FTP site's key file is not checked",
         [](SiteValues& v) { v.keyFile = "/nowhere/id_ed25519"; }, nullptr, SiteTab::kGeneral},
        {"blanks count as text",
         [](SiteValues& v) {
             v.label = " ";
             v.host = " ";
             v.username = " ";
             v.password = " ";
         },
         nullptr, SiteTab::kGeneral},
        {"remote folder is not checked", [](SiteValues& v) { v.defaultRemoteFolder = "/nowhere"; },
         nullptr, SiteTab::kGeneral},
        {"all good", [](SiteValues&) {}, nullptr, SiteTab::kGeneral},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        SiteValues values = GoodSite();
        c.change(values);
        const std::optional<SiteProblem> problem = CheckSite(values, NoFolderExists);
        if (c.message == nullptr) {
            EXPECT_FALSE(problem.has_value()) << problem->message;
        } else {
            ASSERT_TRUE(problem.has_value());
            EXPECT_EQ(problem->message, c.message);
            EXPECT_EQ(problem->tab, c.tab);
        }
    }
}

TEST(SiteFormRules, AnonymousSkipsUserAndPassword) {
    SiteValues values = GoodSite();
    values.authentication = AuthenticationChoice::kAnonymous;
    values.username.clear();
    values.password.clear();
    EXPECT_FALSE(CheckSite(values, NoFolderExists).has_value());

    // The checks after them still run.
    values.port.clear();
    const std::optional<SiteProblem> problem = CheckSite(values, NoFolderExists);
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->message, kPortInvalid);

    // Regular asks for both again.
    values = GoodSite();
    values.username.clear();
    const std::optional<SiteProblem> regular = CheckSite(values, NoFolderExists);
    ASSERT_TRUE(regular.has_value());
    EXPECT_EQ(regular->message, kUserMissing);
}

// A key without a passphrase logs in with no password: an SFTP site with a key file that is
// there passes with an empty password, and the check asks for the key file's own path.
TEST(SiteFormRules, AnSftpKeyThatIsThereNeedsNoPassword) {
    kovra::test::TempDir temp;
    const fs::path key = temp.Path() / "id_ed25519";
    std::ofstream(key) << "key";
    std::vector<std::string> asked;
    SiteValues values = GoodSite();
    values.protocol = Protocol::kSftp;
    values.keyFile = key.string();
    values.password.clear();
    EXPECT_FALSE(CheckSite(values, [&](const std::string& path) {
                     asked.push_back(path);
                     return Exists(path);
                 }).has_value());
    EXPECT_EQ(asked, std::vector<std::string>{key.string()});
}

TEST(SiteFormRules, PortMustBeWholeNumberFrom1To65535) {
    const struct {
        const char* port;
        bool accepted;
    } cases[] = {
        {"", false},      {"0", false},   {"1", true},    {"65535", true},
        {"65536", false}, {"21x", false}, {" 21", false}, {"99999999999", false},
    };
    for (const auto& c : cases) {
        SiteValues values = GoodSite();
        values.port = c.port;
        const std::optional<SiteProblem> problem = CheckSite(values, NoFolderExists);
        if (c.accepted) {
            EXPECT_FALSE(problem.has_value()) << '"' << c.port << '"';
        } else {
            ASSERT_TRUE(problem.has_value()) << '"' << c.port << '"';
            EXPECT_EQ(problem->message, kPortInvalid) << '"' << c.port << '"';
            EXPECT_EQ(problem->tab, SiteTab::kType);
        }
    }
}

TEST(SiteFormRules, TrailingSeparatorsRemovedButRootStays) {
    const struct {
        const char* folder;
        const char* expected;
    } cases[] = {
        {"/home/u/", "/home/u"},
        {"/home/u//", "/home/u"},
        {"/home/u", "/home/u"},
        {"/", "/"},
        {"//", "/"},
        {"", ""},
        {"rel/", "rel"},
        {"/home/u/ ", "/home/u/ "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WithoutTrailingSeparator(c.folder), c.expected) << '"' << c.folder << '"';
    }
}

TEST(SiteFormRules, LocalFolderTrimmedThenAskedForWithTrimmedPath) {
    kovra::test::TempDir temp;
    const fs::path sub = temp.Path() / "sub";
    fs::create_directory(sub);
    const std::string missing = (temp.Path() / "missing").string();

    std::vector<std::string> asked;
    auto recordingExists = [&asked](const std::string& folder) {
        asked.push_back(folder);
        return Exists(folder);
    };

    SiteValues values = GoodSite();
    values.defaultLocalFolder = sub.string() + "//";
    EXPECT_FALSE(CheckSite(values, recordingExists).has_value());
    EXPECT_EQ(values.defaultLocalFolder, sub.string());
    EXPECT_EQ(asked, std::vector<std::string>{sub.string()});

    // A refused folder is trimmed all the same, since the dialog shows what it checked.
    asked.clear();
    values.defaultLocalFolder = missing + "/";
    const std::optional<SiteProblem> problem = CheckSite(values, recordingExists);
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->message, kLocalFolderMissing);
    EXPECT_EQ(problem->tab, SiteTab::kActions);
    EXPECT_EQ(values.defaultLocalFolder, missing);
    EXPECT_EQ(asked, std::vector<std::string>{missing});

    // The root is an existing folder.
    values.defaultLocalFolder = "/";
    EXPECT_FALSE(CheckSite(values, Exists).has_value());
    EXPECT_EQ(values.defaultLocalFolder, "/");

    // An empty folder is not looked up at all.
    asked.clear();
    values.defaultLocalFolder.clear();
    EXPECT_FALSE(CheckSite(values, recordingExists).has_value());
    EXPECT_TRUE(asked.empty());

    // A failing earlier check leaves the folder as typed.
    values.defaultLocalFolder = missing + "/";
    values.label.clear();
    ASSERT_TRUE(CheckSite(values, recordingExists).has_value());
    EXPECT_EQ(values.defaultLocalFolder, missing + "/");
    EXPECT_TRUE(asked.empty());
}

TEST(SiteFormRules, StoredSiteTextsIntoDialogValues) {
    SiteRecord site;
    site.id = "4";
    site.label = "Work";
    site.host = "ftp.example.org";
    site.port = "2121";
    site.username = "bob";
    site.password = "secret";
    site.comments = "first line\nsecond line";
    site.defaultRemoteFolder = "/pub";
    site.defaultLocalFolder = "/home/bob";
    site.authenticationType = "0";
    const SiteValues values = SiteValuesOf(site);
    EXPECT_EQ(values.label, "Work");
    EXPECT_EQ(values.host, "ftp.example.org");
    EXPECT_EQ(values.port, "2121");
    EXPECT_EQ(values.username, "bob");
    EXPECT_EQ(values.password, "secret");
    EXPECT_EQ(values.comments, "first line\nsecond line");
    EXPECT_EQ(values.defaultRemoteFolder, "/pub");
    EXPECT_EQ(values.defaultLocalFolder, "/home/bob");
    EXPECT_EQ(values.authentication, AuthenticationChoice::kRegular);
}

TEST(SiteFormRules, StoredChoicesIntoDialogChoices) {
    struct Case {
        const char* protocol;
        const char* connection;
        const char* transfer;
        const char* authentication;
        Protocol expectedProtocol;
        ConnectionChoice expectedConnection;
        TransferChoice expectedTransfer;
        AuthenticationChoice expectedAuthentication;
    };
    using P = Protocol;
    using C = ConnectionChoice;
    using T = TransferChoice;
    using A = AuthenticationChoice;
    const Case cases[] = {
        // Empty texts keep the initial choices, apart from the authentication.
        {"", "", "", "", P::kFtp, C::kActive, T::kAuto, A::kAnonymous},
        {"0", "ACTIVE", "A", "0", P::kFtp, C::kActive, T::kAscii, A::kRegular},
        {"0", "PASSIVE", "I", "1", P::kFtp, C::kPassive, T::kBinary, A::kAnonymous},
        // Auto is stored as "I" and comes back as Binary.
        {"0", "PASSIVE", "I", "0", P::kFtp, C::kPassive, T::kBinary, A::kRegular},
        // Only the exact texts select ACTIVE, ASCII and Regular.
        {"0", "active", "a", "00", P::kFtp, C::kPassive, T::kBinary, A::kAnonymous},
        {"0", "x", "x", "x", P::kFtp, C::kPassive, T::kBinary, A::kAnonymous},
        {"1", "ACTIVE", "A", "0", P::kSftp, C::kActive, T::kAscii, A::kRegular},
        // A protocol number that names no entry shows the first.
        {"2", "ACTIVE", "A", "0", P::kFtp, C::kActive, T::kAscii, A::kRegular},
        {"-1", "ACTIVE", "A", "0", P::kFtp, C::kActive, T::kAscii, A::kRegular},
        {"ftp", "ACTIVE", "A", "0", P::kFtp, C::kActive, T::kAscii, A::kRegular},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.protocol) + "/" + c.connection + "/" + c.transfer + "/" +
                     c.authentication);
        SiteRecord site;
        site.protocolType = c.protocol;
        site.connectionType = c.connection;
        site.transferType = c.transfer;
        site.authenticationType = c.authentication;
        const SiteValues values = SiteValuesOf(site);
        EXPECT_EQ(values.protocol, c.expectedProtocol);
        EXPECT_EQ(values.connection, c.expectedConnection);
        EXPECT_EQ(values.transfer, c.expectedTransfer);
        EXPECT_EQ(values.authentication, c.expectedAuthentication);
    }
}

// A site stored before the choice existed is plain; a text that names no choice opens as the
// strictest explicit one, so that saving cannot make a protected site plain.
TEST(SiteFormRules, EncryptionShownInEditMode) {
    const std::pair<const char*, Encryption> cases[] = {
        {"", Encryption::kPlain},
        {"PLAIN", Encryption::kPlain},
        {"EXPLICIT", Encryption::kExplicitIfOffered},
        {"EXPLICIT_REQUIRED", Encryption::kExplicitRequired},
        {"IMPLICIT", Encryption::kImplicit},
        {"implicit", Encryption::kExplicitRequired},
        {"TLS", Encryption::kExplicitRequired},
    };
    for (const auto& [text, expected] : cases) {
        SiteRecord site;
        site.encryption = text;
        EXPECT_EQ(SiteValuesOf(site).encryption, expected) << text;
    }
}

}  // namespace
}  // namespace kovra::desktop
