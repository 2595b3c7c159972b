// kovra-ftp-cli with --protocol sftp against a loopback sshd: a listing, a download and an upload
// of a folder, and a host key nobody trusts refused with its fingerprint.

#include <gtest/gtest.h>

#include "settings/KeyStore.h"
#include "settings/KnownHostsStore.h"
#include "settings/SiteStore.h"
#include "support/CliProcess.h"
#include "support/SshServer.h"
#include "support/TestFiles.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;

// Each test gets its own loopback sshd, along with empty data, home and local folders that are
// removed with the fixture.
class SftpCli : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string whyNot;
        server_ = test::SshServer::Start(&whyNot);
        if (!server_) {
            // Where the servers are required, an sshd that cannot start fails the test instead of
            // skipping it.
            if (test::ServersMustRun()) {
                FAIL() << "sshd cannot run here: " << whyNot;
            }
            GTEST_SKIP() << "sshd cannot run here: " << whyNot;
        }
    }
    // The client run with its own home, so that no known_hosts of this machine's user counts.
    test::CliResult Run(std::vector<std::string> command, bool knownHosts = true) {
        // Global options come first, then the host, then the command words. The -v log on stderr
        // is what the tests search.
        std::vector<std::string> args = {"-v",
                                         "--protocol",
                                         "sftp",
                                         "-P",
                                         std::to_string(server_->Port()),
                                         "-u",
                                         server_->User(),
                                         "--data-dir",
                                         data_.Path().string()};
        // Without --known-hosts, only the data folder's trust or --trust-host-key can vouch for
        // the server's key, since the home folder is empty.
        if (knownHosts) {
            args.insert(args.end(), {"--known-hosts", server_->KnownHosts().string()});
        }
        args.push_back("127.0.0.1");
        args.insert(args.end(), command.begin(), command.end());
        // The password travels in the launch's own field, not in the arguments, and the listing
        // test checks that it never shows up on stderr.
        test::CliLaunch launch{args, server_->Password()};
        // An empty SSH_AUTH_SOCK keeps any ssh agent of the machine out of the login, so only the
        // password or the given key file counts.
        launch.environment = {{"HOME", home_.Path().string()}, {"SSH_AUTH_SOCK", ""}};
        return test::RunCliProgram(launch);
    }

    std::unique_ptr<test::SshServer> server_;
    test::TempDir data_;
    test::TempDir home_;
    test::TempDir local_;
};

TEST_F(SftpCli, ListsDownloadsAndUploads) {
    const fs::path remote = server_->Root();
    // A name with a space checks that listing, download and upload keep it whole.
    test::WriteFile(remote / "tree/a b.txt", "hello");
    // A 3,000,000-byte file in a nested folder makes get and put recurse two levels deep.
    test::WriteFile(remote / "tree/deep/big.bin", test::RandomBytes(3'000'000, 5));
    test::HandOver(remote);

    const test::CliResult listed = Run({"ls", remote.string() + "/tree"});
    ASSERT_EQ(listed.ExitCode(), 0) << listed.Describe() << "\n" << listed.err;
    EXPECT_NE(listed.out.find("a b.txt"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("deep"), std::string::npos) << listed.out;
    // The verbose log must never echo the password.
    EXPECT_EQ(listed.err.find(server_->Password()), std::string::npos);

    const test::CliResult got =
        Run({"get", remote.string() + "/tree", "-o", local_.Path().string()});
    ASSERT_EQ(got.ExitCode(), 0) << got.Describe() << "\n" << got.err;
    EXPECT_EQ(test::ReadFile(local_.Path() / "tree/a b.txt"), "hello");
    EXPECT_TRUE(test::ReadFile(local_.Path() / "tree/deep/big.bin") ==
                test::ReadFile(remote / "tree/deep/big.bin"));

    // back starts empty, so putting the local tree into it must give back/tree/deep/big.bin, which
    // is compared with the original on the server.
    fs::create_directory(remote / "back");
    test::HandOver(remote);
    const test::CliResult put =
        Run({"put", (local_.Path() / "tree").string(), "-d", remote.string() + "/back"});
    ASSERT_EQ(put.ExitCode(), 0) << put.Describe() << "\n" << put.err;
    EXPECT_TRUE(test::ReadFile(remote / "back/tree/deep/big.bin") ==
                test::ReadFile(remote / "tree/deep/big.bin"));
}

// sftp://user@host:port/folder alone says SFTP, the account, the port and where to work.
TEST_F(SftpCli, AnSftpUrlSaysItAll) {
    const fs::path folder = server_->Root() / "by url";
    fs::create_directory(folder);
    test::WriteFile(folder / "here.txt", "x");
    test::HandOver(server_->Root());
    // folder.string() is absolute, so the URL's path begins right after the port. No -P, -u or
    // --protocol is given.
    const std::string url = "sftp://" + server_->User() +
                            "@127.0.0.1:" + std::to_string(server_->Port()) + folder.string();
    test::CliLaunch launch{{"--known-hosts=" + server_->KnownHosts().string(),
                            "--data-dir=" + data_.Path().string(), url, "ls"},
                           server_->Password()};
    launch.environment = {{"HOME", home_.Path().string()}, {"SSH_AUTH_SOCK", ""}};
    const test::CliResult listed = test::RunCliProgram(launch);
    EXPECT_EQ(listed.ExitCode(), 0) << listed.Describe() << "\n" << listed.err;
    EXPECT_NE(listed.out.find("here.txt"), std::string::npos) << listed.out;
}

// A stored SFTP site brings its protocol, port, user and key file; the host key the desktop client
// was told to trust comes from the data folder.
TEST_F(SftpCli, AStoredSftpSiteLogsInWithItsKey) {
    const test::SshKey key = test::MakeSshKey(local_.Path() / "id_site");
    server_->Authorize(key);
    test::TempDir keys;
    // The key store lives under a temporary folder. XDG_DATA_HOME in the launch points the CLI at
    // the same place, so it finds the exchange key that the stored site was written with.
    const auto keyFolder = DefaultKeyStoreFolderFor(keys.Path().c_str(), nullptr);
    ASSERT_TRUE(keyFolder);
    auto store = InitKeyStore(*keyFolder);
    ASSERT_TRUE(store.Ok()) << store.status.FullText();
    auto exchange = GetExchangeKey(store.value);
    ASSERT_TRUE(exchange.Ok());
    SiteValues site;
    site.label = "over ssh";
    site.host = "127.0.0.1";
    site.port = std::to_string(server_->Port());
    site.username = server_->User();
    site.protocol = Protocol::kSftp;
    site.keyFile = key.path.string();
    // The site holds no password, and the launch passes an empty one, so only the key file can log
    // in.
    ASSERT_TRUE(AppendSite(data_.Path(), site, exchange.value).Ok());
    // The host key is trusted only in the data folder, and no --known-hosts is given.
    ASSERT_TRUE(
        TrustHostKey(data_.Path(), server_->KnownHostsLine(server_->HostKey().publicLine)).Ok());

    test::CliLaunch launch{{"-v", "--data-dir", data_.Path().string(), "--site", "over ssh", "pwd"},
                           ""};
    launch.environment = {{"HOME", home_.Path().string()},
                          {"SSH_AUTH_SOCK", ""},
                          {"XDG_DATA_HOME", keys.Path().string()}};
    const test::CliResult r = test::RunCliProgram(launch);
    EXPECT_EQ(r.ExitCode(), 0) << r.Describe() << "\n" << r.err;
    // pwd prints the remote working folder, which is the root here.
    EXPECT_EQ(r.out, "/\n");
    EXPECT_NE(r.err.find("Logged in with key file " + key.path.string()), std::string::npos)
        << r.err;
}

TEST_F(SftpCli, AnUnknownHostKeyIsRefusedWithItsFingerprint) {
    // With no known_hosts file and nothing trusted in the data folder, the key is unknown and the
    // fingerprint in the refusal is all the user gets.
    const test::CliResult refused = Run({"pwd"}, false);
    EXPECT_NE(refused.ExitCode(), 0) << refused.Describe();
    const std::string& fingerprint = server_->HostKey().fingerprint;
    EXPECT_NE(refused.err.find(fingerprint), std::string::npos) << refused.err;

    // Trusted by its fingerprint, the same key lets the client in.
    const test::CliResult trusted = Run({"--trust-host-key", fingerprint, "pwd"}, false);
    EXPECT_EQ(trusted.ExitCode(), 0) << trusted.Describe() << "\n" << trusted.err;
    EXPECT_EQ(trusted.out, "/\n");
    const test::CliResult other =
        Run({"--trust-host-key", "SHA256:" + std::string(43, 'A'), "pwd"}, false);
    EXPECT_NE(other.ExitCode(), 0) << other.Describe();
    EXPECT_NE(other.err.find("WARNING"), std::string::npos) << other.err;

    // A key the desktop client was told to always trust (its data folder's known_hosts) needs
    // nothing on the command line.
    ASSERT_TRUE(
        TrustHostKey(data_.Path(), server_->KnownHostsLine(server_->HostKey().publicLine)).Ok());
    // Nothing on the command line trusts the key; only the line written into the data folder by
    // TrustHostKey does.
    const test::CliResult known = Run({"pwd"}, false);
    EXPECT_EQ(known.ExitCode(), 0) << known.Describe() << "\n" << known.err;
}

}  // namespace
}  // namespace kovra
