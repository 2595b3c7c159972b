// FTP over TLS against real TLS servers on loopback (pyftpdlib's TLS handler and vsftpd with
// session reuse required), with certificates made by the test: explicit and implicit TLS, both
// data connection modes, the trust decision, what goes over the wire, and the fall-back rules.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include "DataSession.h"
#include "core/ControlConnection.h"
#include "core/DataConnection.h"
#include "core/Login.h"
#include "core/WorkerReports.h"
#include "platform/Tls.h"
#include "support/RecordingRelay.h"
#include "support/TestCertificate.h"
#include "support/TestServers.h"

namespace kovra {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// One control connection with its log, logged in to 127.0.0.1.
struct Session : test::LoggedControl {
    LoginResult LogIn(std::uint16_t port, const std::string& user, const std::string& password,
                      Encryption encryption, const std::string& fingerprint = "") {
        control.Connect("127.0.0.1", port, 10s);
        ConnectionSettings settings;
        settings.user = user;
        settings.password = Password(password);
        settings.encryption = encryption;
        settings.host = "127.0.0.1";
        settings.trustedFingerprint = fingerprint;
        return kovra::LogIn(control, settings);
    }
};

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& c : bytes) {
        c = static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

// Files of a few shapes: empty, one byte short of a TLS record, several records, and large.
struct FileCase {
    const char* name;
    std::size_t size;
};
constexpr FileCase kFiles[] = {
    {"empty.bin", 0}, {"record.bin", 16383}, {"blocks.bin", 200000}, {"large.bin", 3u << 20}};

struct TlsServerCase {
    const char* server;  // "pyftpdlib" or "vsftpd"
    bool passive;
    bool implicit;
};

std::string CaseName(const ::testing::TestParamInfo<TlsServerCase>& info) {
    return std::string(info.param.server) + (info.param.passive ? "_PASSIVE" : "_ACTIVE") +
           (info.param.implicit ? "_implicit" : "_explicit");
}

class TlsServers : public ::testing::TestWithParam<TlsServerCase> {
  protected:
    void SetUp() override {
        certificate_ = test::MakeSelfSignedCertificate(certFolder_.Path());
        std::string why;
        const auto& p = GetParam();
        if (std::string(p.server) == "pyftpdlib") {
            // Session reuse required, as vsftpd has it: seen wherever pyftpdlib runs.
            server_ = test::StartPyFtpd({"--tls-cert", certificate_.certificate.string(),
                                         "--tls-key", certificate_.key.string(), "--tls-required",
                                         "--tls-require-reuse"});
        } else {
            server_ =
                test::StartVsftpd({certificate_.certificate, certificate_.key, p.implicit}, &why);
        }
        if (!server_) {
            if (test::ServersMustRun()) {
                FAIL() << p.server << " cannot run here: " << why;
            }
            GTEST_SKIP() << p.server << " cannot run here: " << why;
        }
    }
    Encryption Mode() const {
        return GetParam().implicit ? Encryption::kImplicit : Encryption::kExplicitRequired;
    }

    test::TempDir certFolder_;
    test::TestCertificate certificate_;
    std::unique_ptr<test::FtpServer> server_;
};

TEST_P(TlsServers, LogsInListsDownloadsAndUploadsByteIdentical) {
    const bool passive = GetParam().passive;
    for (std::size_t i = 0; i < std::size(kFiles); ++i) {
        std::ofstream(server_->Root() / kFiles[i].name, std::ios::binary)
            << RandomBytes(kFiles[i].size, static_cast<unsigned>(i));
    }
    Session s;
    LoginResult login =
        s.LogIn(server_->Port(), server_->User(), server_->Password(), Mode(), certificate_.sha256);
    ASSERT_TRUE(login.Ok()) << login.failure << "\n" << s.Log();
    EXPECT_TRUE(s.control.Secure());
    EXPECT_TRUE(s.control.DataProtected());
    EXPECT_EQ(s.Logged("0:AUTH TLS"), !GetParam().implicit) << s.Log();
    EXPECT_TRUE(s.Logged("0:PBSZ 0")) << s.Log();
    EXPECT_TRUE(s.Logged("0:PROT P")) << s.Log();
    EXPECT_TRUE(s.Logged("1:200")) << s.Log();

    const std::vector<std::string> listing =
        test::List(s, passive).value_or(std::vector<std::string>{});
    for (const auto& file : kFiles) {
        bool listed = false;
        for (const auto& line : listing) {
            listed = listed || line.find(file.name) != std::string::npos;
        }
        EXPECT_TRUE(listed) << file.name << " in " << ::testing::PrintToString(listing) << "\n"
                            << s.Log();
    }
    for (std::size_t i = 0; i < std::size(kFiles); ++i) {
        auto bytes = test::Download(s, passive, kFiles[i].name);
        ASSERT_TRUE(bytes) << kFiles[i].name << "\n" << s.Log();
        EXPECT_TRUE(*bytes == RandomBytes(kFiles[i].size, static_cast<unsigned>(i)))
            << kFiles[i].name << ": " << bytes->size() << " bytes";
    }
    for (std::size_t i = 0; i < std::size(kFiles); ++i) {
        const std::string name = std::string("up-") + kFiles[i].name;
        const std::string bytes = RandomBytes(kFiles[i].size, static_cast<unsigned>(100 + i));
        ASSERT_TRUE(test::Upload(s, passive, name, bytes)) << name << "\n" << s.Log();
        EXPECT_TRUE(ReadFile(server_->Root() / name) == bytes) << name;
    }
    // Both servers list EPSV, under TLS as well: passive mode uses it, never PASV.
    EXPECT_EQ(s.Logged("0:EPSV"), passive) << s.Log();
    EXPECT_FALSE(s.Logged("0:PASV")) << s.Log();
    s.control.IssueCommand("QUIT");
    s.control.ReadOneReply();
}

INSTANTIATE_TEST_SUITE_P(Tls, TlsServers,
                         ::testing::Values(TlsServerCase{"pyftpdlib", true, false},
                                           TlsServerCase{"pyftpdlib", false, false},
                                           TlsServerCase{"vsftpd", true, false},
                                           TlsServerCase{"vsftpd", false, false},
                                           TlsServerCase{"vsftpd", true, true},
                                           TlsServerCase{"vsftpd", false, true}),
                         CaseName);

// A data connection given up in the middle ends its TLS in order, so the session the later data
// connections resume stays usable (vsftpd refuses any that does not resume it).
TEST_P(TlsServers, ADataConnectionGivenUpEarlyLeavesLaterOnesWorking) {
    const bool passive = GetParam().passive;
    std::ofstream(server_->Root() / "big.bin", std::ios::binary) << RandomBytes(8u << 20, 7);
    std::ofstream(server_->Root() / "small.bin", std::ios::binary) << "small";
    Session s;
    ASSERT_TRUE(
        s.LogIn(server_->Port(), server_->User(), server_->Password(), Mode(), certificate_.sha256)
            .Ok())
        << s.Log();
    {
        DataConnection data(s.control, passive, s.random, {});
        ASSERT_TRUE(data.Prepare()) << s.Log();
        platform::TcpClient* socket = data.Start("RETR big.bin");
        ASSERT_NE(socket, nullptr) << data.Error() << "\n" << s.Log();
        char buffer[1000];
        auto got = socket->Receive(buffer, sizeof buffer, 10s);
        ASSERT_TRUE(got && *got > 0);
        EXPECT_FALSE(data.Finish()) << "the server cannot have sent it all";
    }
    auto again = test::Download(s, passive, "small.bin");
    ASSERT_TRUE(again) << s.Log();
    EXPECT_EQ(*again, "small");
}

// What a listener on the control connection sees: with TLS required, never the account.
TEST_P(TlsServers, ControlBytesHoldNeitherUserNorPassword) {
    std::ofstream(server_->Root() / "listed.txt") << "seen";
    test::RecordingRelay relay(server_->Port());
    Session s;
    LoginResult login =
        s.LogIn(relay.Port(), server_->User(), server_->Password(), Mode(), certificate_.sha256);
    ASSERT_TRUE(login.Ok()) << login.failure << "\n" << s.Log();
    auto listing = test::List(s, GetParam().passive);
    ASSERT_TRUE(listing) << s.Log();
    EXPECT_FALSE(listing->empty()) << s.Log();
    s.control.Close();
    const std::string wire = relay.ClientBytes();
    ASSERT_EQ(relay.Connections(), 1);
    EXPECT_EQ(wire.find("PASS"), std::string::npos);
    EXPECT_EQ(wire.find(server_->Password()), std::string::npos);
    EXPECT_EQ(wire.find(server_->User()), std::string::npos);
    EXPECT_EQ(wire.find("LIST"), std::string::npos);
    if (GetParam().implicit) {
        EXPECT_EQ(wire.find("AUTH TLS"), std::string::npos);
    } else {
        EXPECT_EQ(wire.rfind("AUTH TLS\r\n", 0), 0u) << "the clear part is AUTH TLS alone";
    }
}

// The relay does see what a plain login sends, so its silence above means something.
TEST(TlsWire, PlainLoginShowsThePasswordToTheRelay) {
    auto server = test::StartPyFtpd();
    test::RecordingRelay relay(server->Port());
    Session s;
    ASSERT_TRUE(s.LogIn(relay.Port(), server->User(), server->Password(), Encryption::kPlain).Ok());
    s.control.Close();
    EXPECT_NE(relay.ClientBytes().find("PASS " + server->Password()), std::string::npos);
}

// The trust decision on a self-signed certificate, by the fingerprint the user gave, and what the
// result tells a window: a certificate to ask about (never trusted yet), or a changed one (a
// warning, never a question).
struct TrustCase {
    const char* name;
    enum { kNone, kRight, kRightLowerNoColons, kOther } fingerprint;
    bool accepted;
    const char* failureHas;
    bool offered;  // untrustedCertificate carries the certificate
    bool changed;  // certificateChanged
};
const TrustCase kTrustCases[] = {
    {"Unknown", TrustCase::kNone, false, "The server's certificate is not trusted (self-signed",
     true, false},
    {"Trusted", TrustCase::kRight, true, "", false, false},
    {"TrustedAsTyped", TrustCase::kRightLowerNoColons, true, "", false, false},
    {"Changed", TrustCase::kOther, false, "certificate has changed since it was trusted", false,
     true},
};

class TlsTrust : public ::testing::TestWithParam<TrustCase> {};

TEST_P(TlsTrust, SelfSignedCertificateNeedsItsFingerprint) {
    test::TempDir folder;
    auto certificate = test::MakeSelfSignedCertificate(folder.Path());
    auto other = test::MakeSelfSignedCertificate(folder.Path(), "other");
    auto server = test::StartPyFtpd({"--tls-cert", certificate.certificate.string(), "--tls-key",
                                     certificate.key.string(), "--tls-required"});
    std::string fingerprint;
    switch (GetParam().fingerprint) {
        case TrustCase::kNone:
            break;
        case TrustCase::kRight:
            fingerprint = certificate.sha256;
            break;
        case TrustCase::kRightLowerNoColons:
            for (char c : certificate.sha256) {
                if (c != ':') {
                    fingerprint += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                }
            }
            break;
        case TrustCase::kOther:
            fingerprint = other.sha256;
            break;
    }
    Session s;
    LoginResult login = s.LogIn(server->Port(), server->User(), server->Password(),
                                Encryption::kExplicitRequired, fingerprint);
    EXPECT_EQ(login.Ok(), GetParam().accepted) << login.failure << "\n" << s.Log();
    EXPECT_EQ(login.certificateChanged, GetParam().changed);
    ASSERT_EQ(login.untrustedCertificate.has_value(), GetParam().offered);
    if (GetParam().offered) {
        // What the question shows: the server's own certificate, in full.
        const platform::CertificateInfo& shown = *login.untrustedCertificate;
        EXPECT_EQ(shown.sha256, certificate.sha256);
        EXPECT_NE(shown.subject.find("CN=localhost"), std::string::npos) << shown.subject;
        EXPECT_EQ(shown.issuer, shown.subject);
        EXPECT_FALSE(shown.notBefore.empty());
        EXPECT_FALSE(shown.notAfter.empty());
    }
    if (GetParam().accepted) {
        EXPECT_TRUE(s.Logged("0:USER ")) << s.Log();
        return;
    }
    EXPECT_EQ(login.failedAt, LoginResult::Step::kSecurity);
    EXPECT_NE(login.failure.find(GetParam().failureHas), std::string::npos) << login.failure;
    // The certificate is named by its fingerprint, so the user can check it and trust it.
    EXPECT_NE(login.failure.find("SHA-256 " + certificate.sha256), std::string::npos)
        << login.failure;
    EXPECT_FALSE(s.Logged("0:USER ")) << s.Log();
    EXPECT_FALSE(s.Logged("0:PASS")) << s.Log();
}

INSTANTIATE_TEST_SUITE_P(Tls, TlsTrust, ::testing::ValuesIn(kTrustCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A protected data connection that just closes (no close_notify) while the server still answers
// 226, as when someone between cuts it: the server confirms, yet only a size it announced can
// vouch for what came.
struct CutCase {
    const char* name;
    std::size_t cutAt;  // bytes the server sends before the connection ends
    bool binary;
    bool sizeKnown;  // the listing's size is handed over
    bool whole;
};
constexpr std::size_t kCutFileSize = 300000;
const CutCase kCutCases[] = {
    {"CutShortWithTheSizeKnown", 40000, true, true, false},
    {"CutShortNoSizeKnown", 40000, true, false, false},
    {"AllThereWithTheSizeKnown", 1u << 30, true, true, true},
    {"AllThereNoSizeKnown", 1u << 30, true, false, false},
    {"AllThereInAscii", 1u << 30, false, true, false},
};

class TlsCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(TlsCut, AnEndWithoutCloseNotifyCountsOnlyWithTheAnnouncedSize) {
    const CutCase& c = GetParam();
    test::TempDir folder;
    auto certificate = test::MakeSelfSignedCertificate(folder.Path());
    auto server = test::StartPyFtpd({"--tls-cert", certificate.certificate.string(), "--tls-key",
                                     certificate.key.string(), "--tls-required", "--tls-cut-data",
                                     std::to_string(c.cutAt), "--tls-cut-listings"});
    const std::string content = RandomBytes(kCutFileSize, 11);
    std::ofstream(server->Root() / "cut.bin", std::ios::binary) << content;
    Session s;
    ASSERT_TRUE(s.LogIn(server->Port(), server->User(), server->Password(),
                        Encryption::kExplicitRequired, certificate.sha256)
                    .Ok())
        << s.Log();
    DataConnection data(s.control, true, s.random, {});
    ASSERT_TRUE(data.Prepare()) << s.Log();
    platform::TcpClient* socket = data.Start("RETR cut.bin");
    ASSERT_NE(socket, nullptr) << data.Error() << "\n" << s.Log();
    std::string bytes;
    std::vector<char> buffer(65536);
    for (;;) {
        auto n = socket->Receive(buffer.data(), buffer.size(), 10s);
        ASSERT_TRUE(n) << "the server went silent";
        if (*n == 0) {
            break;
        }
        bytes.append(buffer.data(), *n);
    }
    EXPECT_EQ(bytes.size(), std::min(c.cutAt, kCutFileSize));
    EXPECT_FALSE(socket->ClosedWithNotify());
    const bool whole = data.EndedWhole(
        c.binary, c.sizeKnown ? std::optional<std::int64_t>(kCutFileSize) : std::nullopt);
    EXPECT_EQ(whole, c.whole) << data.Error();
    if (!c.whole) {
        EXPECT_NE(data.Error().find("The data connection was cut before its end"),
                  std::string::npos)
            << data.Error();
    }
    EXPECT_TRUE(data.Finish()) << "the server confirms all the same\n" << s.Log();

    // A listing has no size to go by: without close_notify it is not complete.
    DataConnection listing(s.control, true, s.random, {});
    ASSERT_TRUE(listing.Prepare()) << s.Log();
    ASSERT_NE(listing.Start("LIST"), nullptr) << listing.Error() << "\n" << s.Log();
    int lines = 0;
    EXPECT_EQ(listing.ReadLines([] { return false; }, 30s, [&](const std::string&) { ++lines; }),
              LinesEnd::kBroken);
    EXPECT_NE(listing.Error().find("The data connection was cut before its end"), std::string::npos)
        << listing.Error();
    EXPECT_TRUE(listing.Finish()) << s.Log();
}

INSTANTIATE_TEST_SUITE_P(Tls, TlsCut, ::testing::ValuesIn(kCutCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The size a preliminary reply announces, as vsftpd and others write it.
TEST(TlsCutSize, AnnouncedSizeIsReadFromTheFirstReply) {
    const struct {
        const char* line;
        std::optional<std::int64_t> size;
    } cases[] = {
        {"150 Opening BINARY mode data connection for big.bin (8388608 bytes).", 8388608},
        {"150 Opening BINARY mode data connection for a (b) (0 bytes)", 0},
        {"150 File status okay. About to open data connection.", std::nullopt},
        {"150 Opening data connection for x ( bytes).", std::nullopt},
        {"150 Opening data connection for x (-5 bytes).", std::nullopt},
        {"150 Opening data connection for x (12a bytes).", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AnnouncedSize(c.line), c.size) << c.line;
    }
}

// A server that will not protect the data connections: the login stops there, so no listing
// or transfer ever goes over an unprotected data connection.
TEST(TlsProt, RefusedProtEndsTheLoginAtThatStep) {
    test::TempDir folder;
    auto certificate = test::MakeSelfSignedCertificate(folder.Path());
    // Not --tls-required: this server would go on to list over a clear data connection.
    auto server = test::StartPyFtpd({"--tls-cert", certificate.certificate.string(), "--tls-key",
                                     certificate.key.string(), "--tls-refuse-prot"});
    Session s;
    LoginResult login = s.LogIn(server->Port(), server->User(), server->Password(),
                                Encryption::kExplicitRequired, certificate.sha256);
    EXPECT_FALSE(login.Ok()) << s.Log();
    EXPECT_EQ(login.failedAt, LoginResult::Step::kSecurity);
    EXPECT_EQ(login.replyCode, 534);
    EXPECT_NE(login.failure.find("PROT P"), std::string::npos) << login.failure;
    EXPECT_FALSE(s.control.DataProtected());
    ASSERT_FALSE(s.log.empty());
    EXPECT_EQ(s.log.back().rfind("1:534", 0), 0u) << "nothing after the refusal\n" << s.Log();
}

// The data connection shows another certificate than the control connection (someone else
// answers there): the command's data connection is refused before anything is read from it.
TEST(TlsDataCertificate, AnotherCertificateOnTheDataConnectionIsRefused) {
    test::TempDir folder;
    auto certificate = test::MakeSelfSignedCertificate(folder.Path());
    auto other = test::MakeSelfSignedCertificate(folder.Path(), "other");
    auto server =
        test::StartPyFtpd({"--tls-cert", certificate.certificate.string(), "--tls-key",
                           certificate.key.string(), "--tls-required", "--tls-data-cert",
                           other.certificate.string(), "--tls-data-key", other.key.string()});
    std::ofstream(server->Root() / "listed.txt") << "listed";
    Session s;
    ASSERT_TRUE(s.LogIn(server->Port(), server->User(), server->Password(),
                        Encryption::kExplicitRequired, certificate.sha256)
                    .Ok())
        << s.Log();
    for (bool passive : {true, false}) {
        for (const char* command : {"LIST", "RETR listed.txt"}) {
            DataConnection data(s.control, passive, s.random, {});
            ASSERT_TRUE(data.Prepare()) << s.Log();
            EXPECT_EQ(data.Start(command), nullptr)
                << command << (passive ? " passive" : " active");
            EXPECT_EQ(data.Error(),
                      "The data connection shows another certificate than the control "
                      "connection.")
                << command;
        }
    }
}

// AUTH TLS answered without TLS: only "if offered" goes on, and only on "unknown command".
struct FallbackCase {
    const char* name;
    const char* authReply;
    Encryption encryption;
    bool goesOn;
};
const FallbackCase kFallbackCases[] = {
    {"RequiredRefused502", "502 Command not implemented.", Encryption::kExplicitRequired, false},
    {"RequiredRefused500", "500 Unknown command.", Encryption::kExplicitRequired, false},
    {"IfOffered502", "502 Command not implemented.", Encryption::kExplicitIfOffered, true},
    {"IfOffered504", "504 Not for this server.", Encryption::kExplicitIfOffered, true},
    {"IfOfferedOtherRefusal", "431 No security resource.", Encryption::kExplicitIfOffered, false},
};

class TlsFallback : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(TlsFallback, OnlyIfOfferedFallsBackAndOnlyOnUnknownCommand) {
    const auto& c = GetParam();
    test::ScriptedServer server({
        {.reply = {"220 Plain only."}},
        {"AUTH TLS", {c.authReply}},
        {"USER bob", {"331 Password."}},
        {"PASS secret", {"230 In."}},
        {"SYST", {"215 UNIX Type: L8"}},
        {"TYPE I", {"200 Binary."}},
    });
    Session s;
    LoginResult login = s.LogIn(server.Port(), "bob", "secret", c.encryption);
    EXPECT_EQ(login.Ok(), c.goesOn) << login.failure << "\n" << s.Log();
    if (c.goesOn) {
        EXPECT_TRUE(s.Logged("2:The server does not offer TLS")) << s.Log();
        EXPECT_FALSE(s.control.Secure());
        EXPECT_TRUE(server.WaitForReceived(6, 5s));
        EXPECT_EQ(server.Received(),
                  (std::vector<std::string>{"AUTH TLS", "USER bob", "PASS secret", "SYST", "TYPE I",
                                            "FEAT"}));
        return;
    }
    EXPECT_EQ(login.failedAt, LoginResult::Step::kSecurity);
    EXPECT_NE(login.failure.find(std::string("The server refused TLS (") + c.authReply),
              std::string::npos)
        << login.failure;
    s.control.Close();
    EXPECT_TRUE(server.WaitForClientGone(5s));
    EXPECT_EQ(server.Received(), std::vector<std::string>{"AUTH TLS"});
}

INSTANTIATE_TEST_SUITE_P(Tls, TlsFallback, ::testing::ValuesIn(kFallbackCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Implicit TLS to a server that speaks plain FTP: the greeting is no handshake, and nothing of the
// account goes out.
TEST(TlsImplicit, PlainServerEndsInAHandshakeFailureBeforeAnything) {
    test::ScriptedServer server({{.reply = {"220 Plain only."}}, {"USER bob", {"331 Password."}}});
    Session s;
    LoginResult login = s.LogIn(server.Port(), "bob", "secret", Encryption::kImplicit);
    EXPECT_FALSE(login.Ok());
    EXPECT_EQ(login.failedAt, LoginResult::Step::kSecurity);
    EXPECT_NE(login.failure.find("TLS handshake failed"), std::string::npos) << login.failure;
    s.control.Close();
    EXPECT_TRUE(server.WaitForClientGone(5s));
    // The server reads the TLS hello as lines; none of them is a command or holds the password.
    for (const auto& line : server.Received()) {
        EXPECT_NE(line.rfind("USER", 0), 0u) << line;
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    }
    EXPECT_FALSE(s.Logged("0:USER")) << s.Log();
}

// A reader blocked on a TLS connection is woken by Shutdown from another thread.
TEST(TlsSocket, ShutdownWakesABlockedReader) {
    test::TempDir folder;
    auto certificate = test::MakeSelfSignedCertificate(folder.Path());
    auto server = test::StartPyFtpd(
        {"--tls-cert", certificate.certificate.string(), "--tls-key", certificate.key.string()});
    Session s;
    s.control.Connect("127.0.0.1", server->Port(), 10s);
    ASSERT_TRUE(s.control.ExpectReply(220));
    s.control.IssueCommand("AUTH TLS");
    ASSERT_TRUE(s.control.ExpectReply(234));
    s.control.StartTls("127.0.0.1", 10s);
    ASSERT_TRUE(s.control.Secure());
    const auto& found = s.control.Socket().Verification();
    EXPECT_FALSE(found.ok);
    EXPECT_EQ(found.reason, "self-signed certificate");
    EXPECT_EQ(found.certificate.sha256, certificate.sha256);
    EXPECT_NE(found.certificate.subject.find("CN=localhost"), std::string::npos);
    EXPECT_EQ(found.certificate.subject, found.certificate.issuer);
    EXPECT_NE(found.certificate.notAfter.find("GMT"), std::string::npos)
        << found.certificate.notAfter;
    EXPECT_NE(found.certificate.notBefore, found.certificate.notAfter);
    bool threw = false;
    std::thread reader([&] {
        try {
            s.control.Socket().ReadLine(600s);  // the server says nothing unasked
        } catch (const platform::TcpError&) {
            threw = true;
        }
    });
    std::this_thread::sleep_for(200ms);
    s.control.Shutdown();
    reader.join();
    EXPECT_TRUE(threw);
}

TEST(TlsFingerprint, AcceptsColonsOrNotInAnyCase) {
    const std::string canonical =
        "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:"
        "67:89";
    std::string bare;
    for (char c : canonical) {
        if (c != ':') {
            bare += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    EXPECT_EQ(platform::NormalizeFingerprint(canonical), canonical);
    EXPECT_EQ(platform::NormalizeFingerprint(bare), canonical);
    EXPECT_EQ(platform::NormalizeFingerprint(bare.substr(2)), "");         // too short
    EXPECT_EQ(platform::NormalizeFingerprint(bare + "00"), "");            // too long
    EXPECT_EQ(platform::NormalizeFingerprint("zz" + bare.substr(2)), "");  // not hex
}

}  // namespace
}  // namespace kovra
