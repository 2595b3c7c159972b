// kovra-ftp-cli with --tls and --trust-fingerprint against real TLS servers on loopback, run
// in-process through the program's entry point, or as its own process where the trust store comes
// from the environment (SSL_CERT_FILE).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "CliCommands.h"
#include "CliOptions.h"
#include "settings/TrustStore.h"
#include "support/CliProcess.h"
#include "support/TestCertificate.h"
#include "support/TestServers.h"

namespace kovra::cli {
namespace {

// The outcome of one in-process run: Run's return code and what it wrote to each of its two
// streams.
struct Result {
    int status;
    std::string out;
    std::string err;
};

// Calls the program's entry point in this process. Of the Environment, only the password is set,
// so the password never appears among the arguments.
Result RunCli(const std::vector<std::string>& args, const std::string& password) {
    Environment env;
    env.passwordVariable = password;
    std::ostringstream out;
    std::ostringstream err;
    int status = Run(args, env, out, err);
    return {status, out.str(), err.str()};
}

// Turns "AB:CD:…" into "abcd…", the way a user might type it, to show that --trust-fingerprint
// also accepts that form.
std::string LowerWithoutColons(const std::string& fingerprint) {
    std::string text;
    for (char c : fingerprint) {
        if (c != ':') {
            text += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return text;
}

TEST(TlsCommandLine, ModesFingerprintAndTheImplicitPort) {
    // 64 hex digits is a SHA-256 digest with no colons.
    const std::string fingerprint(64, 'a');
    struct Case {
        std::vector<std::string> args;
        Encryption encryption;
        int port;
    };
    // Implicit TLS moves the default port from 21 to 990, but an explicit -P wins whether it comes
    // before or after --tls.
    const Case cases[] = {
        {{"h", "pwd"}, Encryption::kPlain, 21},
        {{"--tls", "none", "h", "pwd"}, Encryption::kPlain, 21},
        {{"--tls", "explicit", "h", "pwd"}, Encryption::kExplicitIfOffered, 21},
        {{"--tls", "require", "h", "pwd"}, Encryption::kExplicitRequired, 21},
        {{"--tls", "implicit", "h", "pwd"}, Encryption::kImplicit, 990},
        {{"--tls", "implicit", "-P", "2121", "h", "pwd"}, Encryption::kImplicit, 2121},
        {{"-P", "2121", "--tls", "implicit", "h", "pwd"}, Encryption::kImplicit, 2121},
    };
    for (const auto& c : cases) {
        auto parsed = ParseCommandLine(c.args);
        ASSERT_TRUE(parsed.options) << ::testing::PrintToString(c.args) << parsed.error;
        EXPECT_EQ(parsed.options->encryption, c.encryption) << ::testing::PrintToString(c.args);
        EXPECT_EQ(parsed.options->port, c.port) << ::testing::PrintToString(c.args);
    }
    auto trusted = ParseCommandLine({"--trust-fingerprint", fingerprint, "h", "pwd"});
    ASSERT_TRUE(trusted.options);
    // 32 bytes as upper-case hex pairs joined by colons: 32 × 2 + 31 = 95 characters, so "aaaa…"
    // becomes "AA:AA:…".
    EXPECT_EQ(trusted.options->trustedFingerprint.size(), 95u);
    EXPECT_EQ(trusted.options->trustedFingerprint.substr(0, 6), "AA:AA:");

    // An unknown mode, --tls with no value and nothing after it, a fingerprint far too short, and
    // 64 characters that are not hex are each refused with status 2 and the help hint.
    const std::vector<std::vector<std::string>> bad = {
        {"--tls", "maybe", "h", "pwd"},
        {"--tls"},
        {"--trust-fingerprint", "12:34", "h", "pwd"},
        {"--trust-fingerprint", std::string(64, 'g'), "h", "pwd"},
    };
    for (const auto& args : bad) {
        auto r = RunCli(args, "");
        EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
        EXPECT_NE(r.err.find("Try 'kovra-ftp-cli --help'."), std::string::npos) << r.err;
    }
    auto help = RunCli({"--help"}, "");
    EXPECT_NE(help.out.find("--tls MODE"), std::string::npos);
    EXPECT_NE(help.out.find("--trust-fingerprint SHA256"), std::string::npos);
}

class TlsCli : public ::testing::Test {
  protected:
    void SetUp() override {
        // certificate_ is the one the server presents. other_ only supplies a fingerprint that is
        // not the server's.
        certificate_ = test::MakeSelfSignedCertificate(folder_.Path());
        other_ = test::MakeSelfSignedCertificate(folder_.Path(), "other");
        // Session reuse required: the transfer workers' data connections must resume their own
        // control connection's session too.
        server_ =
            test::StartPyFtpd({"--tls-cert", certificate_.certificate.string(), "--tls-key",
                               certificate_.key.string(), "--tls-required", "--tls-require-reuse"});
        // hello.txt is what a listing must show when it succeeds.
        std::ofstream(server_->Root() / "hello.txt") << "hello";
    }
    // Options shared by every run here: verbose, the server's port and its user. Callers add the
    // TLS options, the host and the command.
    std::vector<std::string> Base(std::vector<std::string> more) const {
        std::vector<std::string> args{"-v", "-P", std::to_string(server_->Port()), "-u",
                                      server_->User()};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    test::TempDir folder_;
    test::TestCertificate certificate_;
    test::TestCertificate other_;
    std::unique_ptr<test::FtpServer> server_;
};

TEST_F(TlsCli, ListsOnlyWithTheCertificatesFingerprint) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        int status;
        std::string errHas;
    };
    // The first case trusts nothing, the middle two trust the right certificate (in the third as
    // lower case without colons, over an active data connection), and the last trusts a
    // certificate the server does not present.
    const Case cases[] = {
        {"unknown certificate",
         {"--tls", "require"},
         1,
         "The server's certificate is not trusted (self-signed certificate): SHA-256 " +
             certificate_.sha256},
        {"trusted", {"--tls", "require", "--trust-fingerprint", certificate_.sha256}, 0, "PROT P"},
        {"trusted as typed, active",
         {"--tls", "explicit", "--active", "--trust-fingerprint",
          LowerWithoutColons(certificate_.sha256)},
         0,
         "PROT P"},
        {"changed certificate",
         {"--tls", "require", "--trust-fingerprint", other_.sha256},
         1,
         "WARNING: the server's certificate has changed since it was trusted"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = Base(c.options);
        args.insert(args.end(), {"127.0.0.1", "ls"});
        auto r = RunCli(args, server_->Password());
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
        EXPECT_NE(r.err.find(c.errHas), std::string::npos) << c.name << "\n" << r.err;
        // The file name shows up on stdout exactly when the run succeeds.
        EXPECT_EQ(r.out.find("hello.txt") != std::string::npos, c.status == 0) << c.name << "\n"
                                                                               << r.out;
        // A refused certificate must end the session before USER is sent, so the account never
        // goes to an unverified server.
        if (c.status != 0) {
            EXPECT_EQ(r.err.find("USER "), std::string::npos) << c.name << "\n" << r.err;
        }
    }
}

// Without --trust-fingerprint the CLI trusts what the desktop client was told to always trust for
// this server (trust.dat in the data folder), and nothing else.
TEST_F(TlsCli, TrustsTheStoredCertificateOfThisServerOnly) {
    struct Case {
        const char* name;
        int port;  // 0: the server's
        std::string stored;
        std::vector<std::string> options;
        int status;
        std::string errHas;
    };
    // The fingerprint stored in trust.dat is tied to host and port. Only a match on both counts,
    // and --trust-fingerprint overrides what is stored.
    const Case cases[] = {
        {"stored for this server", 0, certificate_.sha256, {}, 0, "PROT P"},
        {"stored for another port",
         1,
         certificate_.sha256,
         {},
         1,
         "The server's certificate is not trusted"},
        {"another certificate stored",
         0,
         other_.sha256,
         {},
         1,
         "WARNING: the server's certificate has changed since it was trusted"},
        {"the command line wins",
         0,
         other_.sha256,
         {"--trust-fingerprint", certificate_.sha256},
         0,
         "PROT P"},
    };
    for (const auto& c : cases) {
        test::TempDir data;
        // Port 1 is not the server's, so the stored entry belongs to another host and port pair.
        const int port = c.port == 0 ? server_->Port() : c.port;
        // Each case writes its trust.dat into a fresh data folder, so entries never carry over
        // between cases.
        ASSERT_TRUE(TrustCertificate(data.Path(), "127.0.0.1", port, c.stored).Ok()) << c.name;
        std::vector<std::string> args =
            Base({"--tls", "require", "--data-dir", data.Path().string()});
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"127.0.0.1", "ls"});
        auto r = RunCli(args, server_->Password());
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
        EXPECT_NE(r.err.find(c.errHas), std::string::npos) << c.name << "\n" << r.err;
        EXPECT_EQ(r.out.find("hello.txt") != std::string::npos, c.status == 0) << c.name;
    }

    // A damaged trust file is reported and trusts nothing.
    test::TempDir data;
    // A file that stops mid-element cannot be read as a trust file.
    std::ofstream(data.Path() / "trust.dat") << "<trust><server>";
    auto r =
        RunCli(Base({"--tls", "require", "--data-dir", data.Path().string(), "127.0.0.1", "ls"}),
               server_->Password());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("trust.dat"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("The server's certificate is not trusted"), std::string::npos) << r.err;
}

// get and put run on transfer workers with connections of their own: those are protected as the
// session's, trusting the same certificate, passive and active.
TEST_F(TlsCli, TransfersGoOverTlsBothWays) {
    std::filesystem::create_directories(server_->Root() / "tree" / "sub");
    std::ofstream(server_->Root() / "tree" / "sub" / "deep.txt") << std::string(70000, 'x');
    // Both directions are run over passive and active data connections, each on connections of the
    // transfer workers.
    for (const char* mode : {"--passive", "--active"}) {
        test::TempDir local;
        auto get =
            RunCli(Base({"--tls", "require", mode, "--trust-fingerprint", certificate_.sha256,
                         "127.0.0.1", "get", "tree", "hello.txt", "-o", local.Path().string()}),
                   server_->Password());
        ASSERT_EQ(get.status, 0) << mode << "\n" << get.err;
        std::ifstream deep(local.Path() / "tree" / "sub" / "deep.txt", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(deep), {}), std::string(70000, 'x'));
        std::ifstream hello(local.Path() / "hello.txt", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(hello), {}), "hello");

        // "up--passive" and "up--active" keep the two uploads apart on the server.
        const std::string target = std::string("up") + mode;
        std::filesystem::create_directory(server_->Root() / target);
        auto put =
            RunCli(Base({"--tls", "require", mode, "--trust-fingerprint", certificate_.sha256,
                         "127.0.0.1", "put", (local.Path() / "tree").string(), "-d", target}),
                   server_->Password());
        ASSERT_EQ(put.status, 0) << mode << "\n" << put.err;
        // The upload lands as target/tree with its nested file, 70000 bytes of 'x'.
        std::ifstream up(server_->Root() / target / "tree" / "sub" / "deep.txt", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(up), {}), std::string(70000, 'x'));
    }
    // Without the fingerprint the session refuses the certificate before any worker starts.
    test::TempDir local;
    auto refused = RunCli(
        Base({"--tls", "require", "127.0.0.1", "get", "hello.txt", "-o", local.Path().string()}),
        server_->Password());
    EXPECT_EQ(refused.status, 1);
    // No local file is created when the session stops at the certificate.
    EXPECT_FALSE(std::filesystem::exists(local.Path() / "hello.txt"));
}

// A certificate from an authority the client trusts verifies without any fingerprint, but only
// for the name or address it carries.
TEST(TlsCliAuthority, VerifiesOnlyForTheNameTheCertificateCarries) {
    test::TempDir folder;
    const auto authority = test::MakeCertificateAuthority(folder.Path());
    const auto otherAuthority = test::MakeCertificateAuthority(folder.Path(), "other-ca");
    struct Case {
        const char* name;
        const char* altNames;
        const char* host;
        // The system's authorities are kept out by setting both SSL_CERT_FILE and SSL_CERT_DIR.
        bool authorityTrusted;  // SSL_CERT_FILE points at the issuing authority, else another
        bool accepted;
        const char* errHas;
    };
    // A name must be matched by a DNS entry and an address by an IP entry. An authority the client
    // does not hold fails even when the name is right.
    const Case cases[] = {
        {"another name", "DNS:other.example", "localhost", true, false,
         "The server's certificate is not trusted (hostname mismatch)"},
        {"its name", "DNS:localhost", "localhost", true, true, "TLS connection established."},
        {"its address", "IP:127.0.0.1", "127.0.0.1", true, true, "TLS connection established."},
        {"a name, reached by address", "DNS:localhost", "127.0.0.1", true, false,
         "The server's certificate is not trusted (IP address mismatch)"},
        {"its name, authority unknown", "DNS:localhost", "localhost", false, false,
         "The server's certificate is not trusted (unable to get local issuer certificate)"},
    };
    int index = 0;
    for (const auto& c : cases) {
        // Each case gets a fresh certificate signed by the authority, carrying that case's subject
        // alternative names. The counter gives the files distinct names.
        const auto issued = test::MakeIssuedCertificate(
            authority, folder.Path(), "server" + std::to_string(index++), c.altNames);
        auto server = test::StartPyFtpd({"--tls-cert", issued.certificate.string(), "--tls-key",
                                         issued.key.string(), "--tls-required"});
        std::ofstream(server->Root() / "named.txt") << "named";
        test::TempDir data;
        test::CliLaunch launch{
            {"-v", "-P", std::to_string(server->Port()), "-u", server->User(), "--tls", "require",
             "--data-dir", data.Path().string(), c.host, "ls"},
            server->Password()};
        // Neither the system's authorities nor the user's trust file may decide here.
        launch.environment = {
            {"SSL_CERT_FILE", c.authorityTrusted ? authority.certificate.string()
                                                 : otherAuthority.certificate.string()},
            {"SSL_CERT_DIR", folder.Path().string()}};
        // This runs as its own process because the trust store is read from the environment it is
        // started with.
        const test::CliResult r = test::RunCliProgram(launch);
        EXPECT_EQ(r.ExitCode(), c.accepted ? 0 : 1) << c.name << " " << r.Describe() << "\n"
                                                    << r.err;
        EXPECT_NE(r.err.find(c.errHas), std::string::npos) << c.name << "\n" << r.err;
        EXPECT_EQ(r.out.find("named.txt") != std::string::npos, c.accepted) << c.name << "\n"
                                                                            << r.out;
        if (!c.accepted) {
            EXPECT_EQ(r.err.find("USER "), std::string::npos) << c.name << "\n" << r.err;
        }
    }
}

// PROT P refused: the session ends at the login, and no listing goes over a clear data
// connection (this server would serve one: it does not require TLS).
TEST(TlsCliProt, RefusedProtSendsNoListing) {
    test::TempDir folder;
    const auto certificate = test::MakeSelfSignedCertificate(folder.Path());
    // This server accepts TLS on the control connection but refuses PROT P, and it does not
    // require TLS.
    auto server = test::StartPyFtpd({"--tls-cert", certificate.certificate.string(), "--tls-key",
                                     certificate.key.string(), "--tls-refuse-prot"});
    std::ofstream(server->Root() / "clear.txt") << "clear";
    for (const char* mode : {"--passive", "--active"}) {
        auto r =
            RunCli({"-v", "-P", std::to_string(server->Port()), "-u", server->User(), "--tls",
                    "require", mode, "--trust-fingerprint", certificate.sha256, "127.0.0.1", "ls"},
                   server->Password());
        EXPECT_EQ(r.status, 1) << mode << "\n" << r.err;
        EXPECT_NE(r.err.find("The server refused to protect the data connections (PROT P)"),
                  std::string::npos)
            << mode << "\n"
            << r.err;
        // The session must stop before any LIST goes out over an unprotected data connection.
        EXPECT_EQ(r.err.find("LIST"), std::string::npos) << mode << "\n" << r.err;
        EXPECT_EQ(r.out.find("clear.txt"), std::string::npos) << mode << "\n" << r.out;
    }
}

// The data connections show another certificate than the control connection: whoever answers
// there is not the server that was trusted, and nothing is taken from it.
TEST(TlsCliDataCertificate, AnotherCertificateOnTheDataConnectionIsRefused) {
    test::TempDir folder;
    const auto certificate = test::MakeSelfSignedCertificate(folder.Path());
    const auto other = test::MakeSelfSignedCertificate(folder.Path(), "other");
    // The control connection shows certificate and the data connections show other. Only
    // certificate's fingerprint is trusted.
    auto server =
        test::StartPyFtpd({"--tls-cert", certificate.certificate.string(), "--tls-key",
                           certificate.key.string(), "--tls-required", "--tls-data-cert",
                           other.certificate.string(), "--tls-data-key", other.key.string()});
    std::ofstream(server->Root() / "listed.txt") << "listed";
    for (const char* mode : {"--passive", "--active"}) {
        auto listed =
            RunCli({"-v", "-P", std::to_string(server->Port()), "-u", server->User(), "--tls",
                    "require", mode, "--trust-fingerprint", certificate.sha256, "127.0.0.1", "ls"},
                   server->Password());
        EXPECT_EQ(listed.status, 1) << mode << "\n" << listed.err;
        EXPECT_NE(listed.err.find("another certificate than the control connection"),
                  std::string::npos)
            << mode << "\n"
            << listed.err;
        EXPECT_EQ(listed.out.find("listed.txt"), std::string::npos) << mode << "\n" << listed.out;
    }
}

// A download whose protected data connection is cut (no close_notify) while the server still
// answers 226 fails; one that ends so but holds every byte the listing announced stands, as
// servers that never say goodbye need.
TEST(TlsCliCut, ACutDownloadFailsAndAWholeOneStands) {
    test::TempDir folder;
    const auto certificate = test::MakeSelfSignedCertificate(folder.Path());
    // The 250000-byte file is what the listing announces as the download's size.
    const std::string content(250000, 'c');
    struct Case {
        const char* name;
        std::vector<std::string> serverOptions;
        std::vector<std::string> command;
        int status;
        const char* errHas;
    };
    // A cut at 60000 comes before the 250000-byte end, so the download fails. A cut at 1000000
    // lies past it, so every byte has arrived and the download stands. A listing announces no
    // size, so a cut one fails.
    const Case cases[] = {
        {"download cut short",
         {"--tls-cut-data", "60000"},
         {"get", "cut.bin"},
         1,
         "The data connection was cut before its end"},
        {"download all there", {"--tls-cut-data", "1000000"}, {"get", "cut.bin"}, 0, "226"},
        {"listing without goodbye",
         {"--tls-cut-listings"},
         {"ls"},
         1,
         "The data connection was cut before its end"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> options{"--tls-cert", certificate.certificate.string(),
                                         "--tls-key", certificate.key.string(), "--tls-required"};
        options.insert(options.end(), c.serverOptions.begin(), c.serverOptions.end());
        auto server = test::StartPyFtpd(options);
        std::ofstream(server->Root() / "cut.bin", std::ios::binary) << content;
        test::TempDir local;
        std::vector<std::string> args{"-v",
                                      "-P",
                                      std::to_string(server->Port()),
                                      "-u",
                                      server->User(),
                                      "--tls",
                                      "require",
                                      "--trust-fingerprint",
                                      certificate.sha256,
                                      "127.0.0.1"};
        args.insert(args.end(), c.command.begin(), c.command.end());
        // Only get takes an -o folder. ls writes its listing to stdout.
        if (c.command.front() == "get") {
            args.insert(args.end(), {"-o", local.Path().string()});
        }
        auto r = RunCli(args, server->Password());
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
        EXPECT_NE(r.err.find(c.errHas), std::string::npos) << c.name << "\n" << r.err;
        if (c.status == 0) {
            std::ifstream got(local.Path() / "cut.bin", std::ios::binary);
            // A download that stands must hold the whole content, not only report success.
            EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(got), {}) == content) << c.name;
        }
    }
}

TEST(TlsCliPlainServer, RequiredEndsBeforeUserAndIfOfferedGoesOnInRed) {
    auto server = test::StartPyFtpd();
    std::ofstream(server->Root() / "plain.txt") << "plain";
    const std::vector<std::string> base{"-v", "-P", std::to_string(server->Port()), "-u",
                                        server->User()};
    auto args = [&](const char* mode) {
        std::vector<std::string> a = base;
        a.insert(a.end(), {"--tls", mode, "127.0.0.1", "ls"});
        return a;
    };
    // require against a server without TLS must stop at the refused AUTH, before USER, so nothing
    // is sent in the clear.
    auto required = RunCli(args("require"), server->Password());
    EXPECT_EQ(required.status, 1) << required.err;
    EXPECT_NE(required.err.find("The server refused TLS (500"), std::string::npos) << required.err;
    EXPECT_EQ(required.err.find("USER "), std::string::npos) << required.err;

    // explicit goes on unencrypted when TLS is not offered, with a warning on stderr, and the
    // listing still succeeds.
    auto offered = RunCli(args("explicit"), server->Password());
    EXPECT_EQ(offered.status, 0) << offered.err;
    EXPECT_NE(offered.err.find("The server does not offer TLS"), std::string::npos) << offered.err;
    EXPECT_NE(offered.out.find("plain.txt"), std::string::npos) << offered.out;
}

TEST(TlsCliVsftpd, ImplicitTlsListsWithTheFingerprint) {
    test::TempDir folder;
    auto certificate = test::MakeSelfSignedCertificate(folder.Path());
    std::string why;
    auto server = test::StartVsftpd({certificate.certificate, certificate.key, true}, &why);
    if (!server) {
        if (test::ServersMustRun()) {
            FAIL() << "vsftpd cannot run here: " << why;
        }
        GTEST_SKIP() << "vsftpd cannot run here: " << why;
    }
    std::ofstream(server->Root() / "secret-plans.txt") << "plans";
    // Implicit TLS with the vsftpd server's port given by -P and its self-signed certificate
    // trusted by fingerprint.
    auto r = RunCli({"-P", std::to_string(server->Port()), "-u", server->User(), "--tls",
                     "implicit", "--trust-fingerprint", certificate.sha256, "127.0.0.1", "ls"},
                    server->Password());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("secret-plans.txt"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace kovra::cli
