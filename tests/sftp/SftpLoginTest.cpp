// Logging in over SFTP against OpenSSH's sshd: which host keys are trusted, which are refused and
// how the refusal names the key, and each way of authenticating in turn.

#include <gtest/gtest.h>

#include <fstream>

#include "SftpFixture.h"
#include "settings/KnownHostsStore.h"

namespace kovra {
namespace {

using test::SftpFixture;

// What the known_hosts file holds: the server's key line, nothing, or the line of another key.
enum class KnownHosts { kServers, kNone, kOther };
// What trustedFingerprint is set to: nothing, the server's fingerprint, or another key's
// fingerprint.
enum class Fingerprint { kNone, kServers, kOther };
// An unknown key is refused, but it can be offered for trust; a changed key is refused without
// that offer.
enum class Expect { kTrusted, kUnknown, kChanged };

struct HostKeyCase {
    const char* name;
    KnownHosts known;
    Fingerprint trusted;
    Expect expect;
};

// Each row pairs one known_hosts content with one fingerprint setting and the outcome the login
// must reach.
const HostKeyCase kHostKeyCases[] = {
    {"ListedInKnownHosts", KnownHosts::kServers, Fingerprint::kNone, Expect::kTrusted},
    {"UnknownIsRefused", KnownHosts::kNone, Fingerprint::kNone, Expect::kUnknown},
    {"TrustedFingerprint", KnownHosts::kNone, Fingerprint::kServers, Expect::kTrusted},
    {"OtherFingerprint", KnownHosts::kNone, Fingerprint::kOther, Expect::kChanged},
    {"ChangedInKnownHosts", KnownHosts::kOther, Fingerprint::kNone, Expect::kChanged},
    // A key that known_hosts says has changed stays refused whatever else trusts it.
    {"ChangedDespiteFingerprint", KnownHosts::kOther, Fingerprint::kServers, Expect::kChanged},
};

class SftpHostKeyTest : public SftpFixture, public ::testing::WithParamInterface<HostKeyCase> {};

TEST_P(SftpHostKeyTest, TrustsOnlyTheKeyItKnows) {
    const HostKeyCase& c = GetParam();
    // A folder per case keeps each case's keys and known_hosts apart from the other cases.
    const std::filesystem::path folder = Server().Scratch() / c.name;
    std::filesystem::create_directory(folder);
    const test::SshKey other = test::MakeSshKey(folder / "other_host_key");
    ConnectionSettings settings = Settings();
    settings.ssh.knownHostsFile = (folder / "known_hosts").string();
    // The file is written even for kNone, so that case has a known_hosts file that exists but is
    // empty.
    std::ofstream hosts(settings.ssh.knownHostsFile);
    if (c.known == KnownHosts::kServers) {
        hosts << Server().KnownHostsLine(Server().HostKey().publicLine) << "\n";
    } else if (c.known == KnownHosts::kOther) {
        hosts << Server().KnownHostsLine(other.publicLine) << "\n";
    }
    // Closed before connecting, so the session reads the whole file.
    hosts.close();
    if (c.trusted == Fingerprint::kServers) {
        settings.trustedFingerprint = Server().HostKey().fingerprint;
    } else if (c.trusted == Fingerprint::kOther) {
        settings.trustedFingerprint = other.fingerprint;
    }

    auto session = Open(settings);
    session->Connect(std::chrono::seconds(10));
    const LoginResult login = session->LogIn();
    const std::string& fingerprint = Server().HostKey().fingerprint;
    // Later checks look for this exact string in the failure text, so it has to be in the SHA256
    // form.
    ASSERT_EQ(fingerprint.rfind("SHA256:", 0), 0u) << fingerprint;
    switch (c.expect) {
        case Expect::kTrusted:
            EXPECT_TRUE(login.Ok()) << login.failure;
            EXPECT_TRUE(session->CurrentFolder().has_value());
            break;
        case Expect::kUnknown:
            ASSERT_FALSE(login.Ok());
            EXPECT_EQ(login.failedAt, LoginResult::Step::kSecurity);
            EXPECT_FALSE(login.certificateChanged);
            EXPECT_NE(login.failure.find("ssh-ed25519"), std::string::npos) << login.failure;
            EXPECT_NE(login.failure.find(fingerprint), std::string::npos) << login.failure;
            ASSERT_TRUE(login.untrustedHostKey.has_value());
            EXPECT_EQ(login.untrustedHostKey->fingerprint, fingerprint);
            EXPECT_EQ(login.untrustedHostKey->keyType, "ssh-ed25519");
            // The entry must end with the server's public line cut at its last space, so "<type>
            // <key> <comment>" gives "<type> <key>".
            EXPECT_TRUE(login.untrustedHostKey->knownHostsEntry.ends_with(
                Server().HostKey().publicLine.substr(0, Server().HostKey().publicLine.rfind(' '))))
                << login.untrustedHostKey->knownHostsEntry;
            break;
        case Expect::kChanged:
            ASSERT_FALSE(login.Ok());
            EXPECT_EQ(login.failedAt, LoginResult::Step::kSecurity);
            EXPECT_TRUE(login.certificateChanged);
            // A changed key offers no entry to trust, so it cannot be accepted in one step.
            EXPECT_FALSE(login.untrustedHostKey.has_value());
            EXPECT_NE(login.failure.find("WARNING"), std::string::npos) << login.failure;
            EXPECT_NE(login.failure.find(fingerprint), std::string::npos) << login.failure;
            break;
    }
    if (c.expect != Expect::kTrusted) {
        // Nothing of the account went to a server nobody trusts.
        EXPECT_EQ(LogText().find("password"), std::string::npos) << LogText();
        EXPECT_FALSE(session->CurrentFolder().has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, SftpHostKeyTest, ::testing::ValuesIn(kHostKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The key a person chose to always trust is written to the program's known_hosts and trusted
// from there on the next connection, with no fingerprint given.
TEST_F(SftpFixture, AKeyTrustedAlwaysIsKnownNextTime) {
    const std::filesystem::path data = Server().Scratch() / "data";
    std::filesystem::create_directory(data);
    ConnectionSettings settings = Settings();
    // The path comes from KnownHostsPath on the data folder, the same file that TrustHostKey
    // writes to.
    settings.ssh.knownHostsFile = KnownHostsPath(data).string();
    auto first = Open(settings);
    first->Connect(std::chrono::seconds(10));
    const LoginResult refused = first->LogIn();
    // With an empty known_hosts file, the first login must refuse the key and offer its entry.
    ASSERT_TRUE(refused.untrustedHostKey.has_value()) << refused.failure;
    ASSERT_TRUE(TrustHostKey(data, refused.untrustedHostKey->knownHostsEntry).Ok());

    // A new session with the same settings and no fingerprint must find the key in the file.
    auto second = Open(settings);
    second->Connect(std::chrono::seconds(10));
    const LoginResult login = second->LogIn();
    EXPECT_TRUE(login.Ok()) << login.failure;
}

enum class Credential { kPassword, kWrongPassword, kKeyFile, kKeyWithPassphrase, kAgent };

struct AuthCase {
    const char* name;
    Credential credential;
    bool ok;
    // Each row's text is searched for in the session log, whatever the outcome.
    const char* logged;  // the method that let us in, or that was tried and refused
};

const AuthCase kAuthCases[] = {
    {"Password", Credential::kPassword, true, "Logged in with password"},
    {"WrongPassword", Credential::kWrongPassword, false, "password"},
    {"KeyFile", Credential::kKeyFile, true, "Logged in with key file"},
    {"KeyWithPassphrase", Credential::kKeyWithPassphrase, true, "Logged in with key file"},
    {"Agent", Credential::kAgent, true, "Logged in with agent"},
};

class SftpAuthTest : public SftpFixture, public ::testing::WithParamInterface<AuthCase> {};

TEST_P(SftpAuthTest, LogsInAsTheServerAllows) {
    const AuthCase& c = GetParam();
    const std::filesystem::path folder = Server().Scratch() / c.name;
    std::filesystem::create_directory(folder);
    ConnectionSettings settings = Settings();
    // Declared outside the switch so the agent lives until the test ends and keeps its socket for
    // the login.
    std::optional<test::SshAgent> agent;
    switch (c.credential) {
        case Credential::kPassword:
            break;
        case Credential::kWrongPassword:
            // The "not-" prefix makes a password that can never match the server's.
            settings.password = Password("not-" + Server().Password());
            break;
        case Credential::kKeyFile:
        case Credential::kKeyWithPassphrase: {
            const std::string phrase =
                c.credential == Credential::kKeyWithPassphrase ? "open sesame" : "";
            const test::SshKey key = test::MakeSshKey(folder / "id_ed25519", phrase);
            // Lets the server accept this key for the account.
            Server().Authorize(key);
            settings.ssh.keyFile = key.path.string();
            settings.password = Password(phrase);  // the key's passphrase, not the account's
            break;
        }
        case Credential::kAgent: {
            const test::SshKey key = test::MakeSshKey(folder / "id_agent");
            Server().Authorize(key);
            agent.emplace(folder / "agent.sock");
            agent->Add(key);
            std::filesystem::remove(key.path);  // only the agent holds it now
            settings.ssh.agentSocket = agent->Socket().string();
            // An empty password leaves the agent as the only credential.
            settings.password = Password();
            break;
        }
    }

    auto session = Open(settings);
    session->Connect(std::chrono::seconds(10));
    const LoginResult login = session->LogIn();
    EXPECT_EQ(login.Ok(), c.ok) << login.failure;
    EXPECT_NE(LogText().find(c.logged), std::string::npos) << LogText();
    if (c.ok) {
        // Without LoggedIn's change of folder, a fresh login reports "/" as its folder.
        EXPECT_EQ(session->CurrentFolder(), std::optional<std::string>("/"));
    } else {
        // The wrong password fails at the password step, and the failure names the methods tried,
        // password among them.
        EXPECT_EQ(login.failedAt, LoginResult::Step::kPassword);
        EXPECT_NE(login.failure.find("tried: "), std::string::npos) << login.failure;
        EXPECT_NE(login.failure.find("password"), std::string::npos) << login.failure;
    }
    // Applies only to a non-empty secret (the account password or a key's passphrase), which must
    // appear neither in the log nor in the failure text.
    if (!settings.password.Empty()) {
        EXPECT_EQ(LogText().find(settings.password.Reveal()), std::string::npos) << LogText();
        EXPECT_EQ(login.failure.find(settings.password.Reveal()), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, SftpAuthTest, ::testing::ValuesIn(kAuthCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kovra
