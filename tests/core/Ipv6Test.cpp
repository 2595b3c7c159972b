// IPv6 and the extended data-connection commands (RFC 2428): resolution and literal addresses,
// EPSV and EPRT against real servers on ::1, EPSV over IPv4 when the server lists it, the fall-back
// to PASV, and the features read from FEAT.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <thread>

#include "DataSession.h"
#include "ScriptedSupport.h"
#include "core/ControlConnection.h"
#include "core/DataConnection.h"
#include "core/Login.h"
#include "platform/Tcp.h"
#include "support/TestFiles.h"
#include "support/TestServers.h"
#include "support/UniqueFd.h"

namespace kovra {
namespace {

using namespace std::chrono_literals;

// One control connection with its log.
struct Session : test::LoggedControl {
    // Connects first and only then builds the settings, which carry no port because the control
    // connection is already open. kovra::LogIn is written out in full because an unqualified LogIn
    // here would find this member.
    LoginResult LogIn(const std::string& host, std::uint16_t port, const std::string& user,
                      const std::string& password) {
        control.Connect(host, port, 10s);
        ConnectionSettings settings;
        settings.host = host;
        settings.user = user;
        settings.password = Password(password);
        return kovra::LogIn(control, settings);
    }
};

// A listing line ends with the file name, so the name is matched against the end of each line;
// "real.txt" also matches a line ending in "unreal.txt".
bool Names(const std::vector<std::string>& lines, const std::string& name) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.size() >= name.size() &&
               line.compare(line.size() - name.size(), name.size(), name) == 0;
    });
}

// Skips (fails under CI) when ::1 cannot be used here.
#define REQUIRE_IPV6_LOOPBACK()                                     \
    do {                                                            \
        if (!test::Ipv6LoopbackAvailable()) {                       \
            if (test::ServersMustRun()) {                           \
                FAIL() << "::1 is not available on this machine";   \
            }                                                       \
            GTEST_SKIP() << "::1 is not available on this machine"; \
        }                                                           \
    } while (false)

// ---- Addresses ----

TEST(Ipv6Address, BracketsComeOffOnlyAroundTheWholeHost) {
    // Brackets come off only when the host both starts with '[' and ends with ']': "[::1" and
    // "::1]" stay as they are, and "[]" gives an empty host. IsIpv6Address takes only the bare
    // form.
    const struct {
        const char* host;
        const char* unbracketed;
    } cases[] = {
        {"[::1]", "::1"},
        {"::1", "::1"},
        {"[fe80::1]", "fe80::1"},
        {"example.org", "example.org"},
        {"[::1", "[::1"},
        {"::1]", "::1]"},
        {"[]", ""},
        {"", ""},
        {"127.0.0.1", "127.0.0.1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::UnbracketedHost(c.host), c.unbracketed) << c.host;
    }
    EXPECT_TRUE(platform::IsIpv6Address("::1"));
    EXPECT_TRUE(platform::IsIpv6Address("2001:db8::5"));
    EXPECT_FALSE(platform::IsIpv6Address("127.0.0.1"));
    EXPECT_FALSE(platform::IsIpv6Address("[::1]"));
    EXPECT_FALSE(platform::IsIpv6Address(""));
}

// A link-local address names a link only with its zone: the text keeps it into the socket address
// (sin6_scope_id) and back, and only the server is spared it (EPRT).
TEST(Ipv6Address, ZoneGoesIntoTheSocketAddressAndBack) {
    // The test requires an interface named lo; its index is what a zone given by name has to turn
    // into.
    const unsigned lo = ::if_nametoindex("lo");
    ASSERT_NE(lo, 0u);
    const struct {
        std::string text;
        int family;
        unsigned scope;
        std::string readBack;
    } cases[] = {
        {"fe80::1%lo", AF_INET6, lo, "fe80::1%lo"},
        {"fe80::1%" + std::to_string(lo), AF_INET6, lo, "fe80::1%lo"},
        {"::1", AF_INET6, 0, "::1"},
        {"127.0.0.1", AF_INET, 0, "127.0.0.1"},
    };
    for (const auto& c : cases) {
        auto address = platform::NumericAddress(c.text, 2121);
        ASSERT_TRUE(address) << c.text;
        ASSERT_EQ(address->storage.ss_family, c.family) << c.text;
        if (c.family == AF_INET6) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address->storage);
            EXPECT_EQ(in6->sin6_scope_id, c.scope) << c.text;
            EXPECT_EQ(ntohs(in6->sin6_port), 2121) << c.text;
            EXPECT_EQ(address->length, sizeof(sockaddr_in6)) << c.text;
        }
        EXPECT_EQ(platform::AddressText(address->storage), c.readBack) << c.text;
        EXPECT_EQ(platform::IsIpv6Address(c.text), c.family == AF_INET6) << c.text;
    }
    // Rejects an unknown zone, a bracketed address, a name that would need resolving, and an empty
    // string.
    for (const char* bad : {"fe80::1%no-such-link", "[::1]", "localhost", ""}) {
        EXPECT_FALSE(platform::NumericAddress(bad, 21)) << bad;
    }
    // |2| is the RFC 2428 family number for IPv6; the zone is dropped because it is meaningful
    // only on this machine.
    EXPECT_EQ(EprtCommand("fe80::1%lo", 50000), "EPRT |2|fe80::1|50000|");
    EXPECT_EQ(EprtCommand("::1", 50000), "EPRT |2|::1|50000|");
}

// A literal IPv6 address, bare or bracketed as URLs carry it, connects over IPv6; the addresses
// of both ends read back as IPv6 text. An IPv4-mapped peer still reads as dotted IPv4.
TEST(Ipv6Address, LiteralAddressesConnectBareOrBracketed) {
    REQUIRE_IPV6_LOOPBACK();
    platform::TcpListener listener;
    listener.Listen("::1", 0);
    // The bracketed form must reach the same listener as the bare one, and both ends must report
    // "::1".
    for (const char* host : {"::1", "[::1]"}) {
        platform::TcpClient client;
        client.Connect(host, listener.Port(), 5s);
        auto accepted = listener.Accept(5s);
        ASSERT_NE(accepted, nullptr) << host;
        EXPECT_EQ(client.PeerAddress(), "::1") << host;
        EXPECT_EQ(client.LocalAddress(), "::1") << host;
        EXPECT_EQ(accepted->PeerAddress(), "::1") << host;
        client.WriteLine("over six");
        auto line = accepted->ReadLine(5s);
        ASSERT_TRUE(line) << host;
        EXPECT_EQ(*line, "over six");
    }

    platform::TcpListener v4;
    v4.Listen("127.0.0.1", 0);
    platform::TcpClient mapped;
    // An IPv4-mapped address reaches the IPv4 listener, and its peer still reads as dotted IPv4.
    mapped.Connect("::ffff:127.0.0.1", v4.Port(), 5s);
    EXPECT_EQ(mapped.PeerAddress(), "127.0.0.1");
}

// ---- Real servers on ::1 ----

class Ipv6Servers : public ::testing::TestWithParam<const char*> {
  protected:
    // pyftpdlib gets ::1 on its command line and vsftpd through its ipv6 option; why is filled
    // only by the vsftpd start. The host check confirms that the server really listens on ::1.
    void SetUp() override {
        REQUIRE_IPV6_LOOPBACK();
        std::string why;
        if (std::string(GetParam()) == "pyftpdlib") {
            server_ = test::StartPyFtpd({"--host", "::1"});
        } else {
            test::VsftpdOptions options;
            options.ipv6 = true;
            server_ = test::StartVsftpd(options, &why);
        }
        if (!server_) {
            if (test::ServersMustRun()) {
                FAIL() << GetParam() << " cannot run here: " << why;
            }
            GTEST_SKIP() << GetParam() << " cannot run here: " << why;
        }
        ASSERT_EQ(server_->Host(), "::1");
    }
    std::unique_ptr<test::FtpServer> server_;
};

// Passive mode is EPSV and active mode EPRT |2|, each moving listings, downloads and uploads
// byte-identical; PASV and PORT, which cannot carry IPv6, are never sent.
TEST_P(Ipv6Servers, ListsDownloadsAndUploadsInBothModes) {
    // 700 KiB of random bytes from seed 3, large enough to need many reads over the data
    // connection.
    const std::string content = test::RandomBytes(700 * 1024, 3);
    test::WriteFile(server_->Root() / "six.bin", content);
    Session s;
    LoginResult login = s.LogIn("[::1]", server_->Port(), server_->User(), server_->Password());
    ASSERT_TRUE(login.Ok()) << login.failure << "\n" << s.Log();
    EXPECT_EQ(s.control.PeerAddress(), "::1");
    EXPECT_EQ(s.Sent("FEAT"), 1) << s.Log();
    EXPECT_TRUE(s.control.SupportsEpsv()) << s.Log();

    // Each mode makes three transfers (a listing, a download and an upload), which is where the
    // counts of three below come from.
    for (const bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        auto listing = test::List(s, passive);
        ASSERT_TRUE(listing) << s.Log();
        EXPECT_TRUE(Names(*listing, "six.bin")) << ::testing::PrintToString(*listing);
        auto bytes = test::Download(s, passive, "six.bin");
        ASSERT_TRUE(bytes) << s.Log();
        EXPECT_TRUE(*bytes == content) << bytes->size() << " bytes of " << content.size();
        const std::string name = passive ? "up-passive.bin" : "up-active.bin";
        const std::string upload = test::RandomBytes(500 * 1024, passive ? 4 : 5);
        ASSERT_TRUE(test::Upload(s, passive, name, upload)) << s.Log();
        EXPECT_TRUE(test::ReadFile(server_->Root() / name) == upload) << name;
    }
    // All three passive transfers used EPSV and all three active ones EPRT with ::1, while PASV
    // and PORT never appeared.
    EXPECT_EQ(s.Sent("EPSV"), 3) << s.Log();
    EXPECT_EQ(s.Sent("EPRT |2|::1|"), 3) << s.Log();
    EXPECT_EQ(s.Sent("PASV"), 0) << s.Log();
    EXPECT_EQ(s.Sent("PORT"), 0) << s.Log();
    // Ends the session politely and reads the server's reply to QUIT.
    s.control.IssueCommand("QUIT");
    s.control.ReadOneReply();
}

INSTANTIATE_TEST_SUITE_P(Servers, Ipv6Servers, ::testing::Values("pyftpdlib", "vsftpd"));

// ---- EPSV over IPv4 ----

class Ipv4ServersWithEpsv : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        std::string why;
        server_ = test::StartNamed(GetParam(), &why);
        if (!server_) {
            if (test::ServersMustRun()) {
                FAIL() << GetParam() << " cannot run here: " << why;
            }
            GTEST_SKIP() << GetParam() << " cannot run here: " << why;
        }
    }
    std::unique_ptr<test::FtpServer> server_;
};

// Both servers list EPSV in FEAT, so passive mode uses it over IPv4 too; active mode keeps PORT.
TEST_P(Ipv4ServersWithEpsv, PassiveUsesEpsvActiveKeepsPort) {
    // Passive mode uses EPSV once for its single download, while active mode over IPv4 keeps PORT,
    // whose address numbers are 127,0,0,1.
    const std::string content = test::RandomBytes(100 * 1024, 9);
    test::WriteFile(server_->Root() / "four.bin", content);
    Session s;
    ASSERT_TRUE(s.LogIn("127.0.0.1", server_->Port(), server_->User(), server_->Password()).Ok())
        << s.Log();
    EXPECT_TRUE(s.control.SupportsEpsv()) << s.Log();
    for (const bool passive : {true, false}) {
        auto bytes = test::Download(s, passive, "four.bin");
        ASSERT_TRUE(bytes) << s.Log();
        EXPECT_TRUE(*bytes == content);
    }
    EXPECT_EQ(s.Sent("EPSV"), 1) << s.Log();
    EXPECT_EQ(s.Sent("PASV"), 0) << s.Log();
    EXPECT_EQ(s.Sent("PORT 127,0,0,1,"), 1) << s.Log();
    EXPECT_EQ(s.Sent("EPRT"), 0) << s.Log();
}

INSTANTIATE_TEST_SUITE_P(Servers, Ipv4ServersWithEpsv, ::testing::Values("pyftpdlib", "vsftpd"));

// ---- Scripted servers: FEAT and the choice between EPSV and PASV ----

using test::ScriptStep;
using test::scripted::DataSide;

// The scripted login up to TYPE, then FEAT answered with featReply.
std::vector<ScriptStep> LoginWithFeatures(std::vector<std::string> featReply) {
    // Login() ends with PWD; dropping it and putting FEAT in its place leaves login and FEAT as
    // the first five expected commands.
    std::vector<ScriptStep> steps = test::scripted::Login();
    steps.pop_back();  // its PWD
    steps.push_back({"FEAT", std::move(featReply)});
    return steps;
}

// The data side's port in a 229 reply.
std::string Epsv(const DataSide& side) {
    // DataSide speaks PASV; its port is the last two numbers of that reply.
    const std::string pasv = side.Pasv();
    // A PASV reply ends "(h1,h2,h3,h4,p1,p2)", and the port is p1*256+p2: for "...,195,80)" that
    // is 195*256+80 = 50000, sent on as "(|||50000|)".
    const auto close = pasv.rfind(')');
    const auto low = pasv.rfind(',', close);
    // Searching from low - 1 skips the comma just found, so high is the comma before p1.
    const auto high = pasv.rfind(',', low - 1);
    const int port = std::stoi(pasv.substr(high + 1, low - high - 1)) * 256 +
                     std::stoi(pasv.substr(low + 1, close - low - 1));
    return "229 Entering Extended Passive Mode (|||" + std::to_string(port) + "|)";
}

struct FeatureCase {
    const char* name;
    std::vector<std::string> reply;
    bool epsv;
};

class FeatReply : public ::testing::TestWithParam<FeatureCase> {};

// Only a well-formed 211 block naming EPSV as a feature counts; anything else is no features.
TEST_P(FeatReply, ListsEpsvOnlyInAProperBlock) {
    // Whatever the FEAT reply, login must succeed and the connection stay open; only
    // SupportsEpsv() changes.
    const auto& c = GetParam();
    test::ScriptedServer server(LoginWithFeatures(c.reply));
    Session s;
    ASSERT_TRUE(s.LogIn("127.0.0.1", server.Port(), "bob", "secret").Ok()) << s.Log();
    EXPECT_TRUE(server.Mismatches().empty()) << ::testing::PrintToString(server.Mismatches());
    EXPECT_EQ(s.control.SupportsEpsv(), c.epsv) << s.Log();
    EXPECT_TRUE(s.control.Connected()) << s.Log();
}

// EPSV counts only on a line inside a 211 block, as a whole word in any case: not on the opening
// or closing line, not as a prefix of a longer name, not under another code, and never in an error
// reply.
INSTANTIATE_TEST_SUITE_P(
    Scripted, FeatReply,
    ::testing::Values(
        FeatureCase{"Listed", {"211-Features:", " MDTM", " EPSV", " UTF8", "211 End"}, true},
        FeatureCase{"LowerCaseWithArgument", {"211-Extensions", " epsv ALL", "211 End"}, true},
        FeatureCase{"NotListed", {"211-Features:", " MDTM", " SIZE", "211 End"}, false},
        FeatureCase{"OnlyALongerName", {"211-Features:", " EPSVX", " EPS", "211 End"}, false},
        FeatureCase{"OnTheOpeningLine", {"211-EPSV", " MDTM", "211 End"}, false},
        FeatureCase{"OnTheClosingLine", {"211-Features:", " MDTM", "211 EPSV"}, false},
        FeatureCase{"OneLine", {"211 EPSV"}, false},
        FeatureCase{"OtherCode", {"214-Features:", " EPSV", "214 End"}, false},
        FeatureCase{"NotImplemented", {"502 Command not implemented."}, false},
        FeatureCase{"Unknown", {"500 FEAT not understood"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// How the server answers EPSV over IPv4, and what the client does next: two listings each time.
struct EpsvCase {
    const char* name;
    bool listed;                    // FEAT names EPSV
    const char* epsvReply;          // nullptr: the data side's 229 reply
    std::vector<std::string> sent;  // commands after FEAT
    bool listed2;                   // both listings arrive
};

class EpsvChoice : public ::testing::TestWithParam<EpsvCase> {};

TEST_P(EpsvChoice, FollowsFeatAndFallsBackOnRefusal) {
    const auto& c = GetParam();
    DataSide side;
    const std::vector<std::string> rows = {"-rw-r--r-- 1 u g 3 Jan 01 00:00 a.txt"};
    auto script =
        LoginWithFeatures(c.listed ? std::vector<std::string>{"211-Features:", " EPSV", "211 End"}
                                   : std::vector<std::string>{"211-Features:", " MDTM", "211 End"});
    // The script follows the commands the case expects, so any command outside c.sent is a
    // mismatch.
    for (const auto& command : c.sent) {
        if (command == "LIST") {
            // Designated initializers leave the delay and the close flag at their defaults.
            script.push_back({.expect = "LIST",
                              .reply = {"150 Here it comes."},
                              .action = side.Send(rows),
                              .afterAction = {"226 Done."}});
        } else if (command == "PASV") {
            // After a fallback, each PASV is answered with the data side's PASV reply.
            script.push_back({"PASV", {side.Pasv()}});
        } else {
            script.push_back({"EPSV", {c.epsvReply != nullptr ? c.epsvReply : Epsv(side)}});
        }
    }
    test::ScriptedServer server(script);
    Session s;
    ASSERT_TRUE(s.LogIn("127.0.0.1", server.Port(), "bob", "secret").Ok()) << s.Log();
    // Two listings show whether a refused EPSV is tried again: the refusal cases expect one EPSV
    // and then PASV for both listings.
    const auto first = test::List(s, true);
    const auto second = test::List(s, true);
    EXPECT_EQ(first.has_value() && second.has_value(), c.listed2) << s.Log();
    if (c.listed2) {
        EXPECT_EQ(*first, rows);
        EXPECT_EQ(*second, rows);
        // The data connections came from where the control connection goes.
        EXPECT_EQ(side.peers, (std::vector<std::string>{"127.0.0.1", "127.0.0.1"}));
    }
    EXPECT_TRUE(server.Mismatches().empty()) << ::testing::PrintToString(server.Mismatches());
    auto received = server.Received();
    ASSERT_GE(received.size(), 5u);
    // The first five received commands are login and FEAT; everything after them must be exactly
    // c.sent.
    EXPECT_EQ(std::vector<std::string>(received.begin() + 5, received.end()), c.sent);
}

// A 500 or 502 switches the session to PASV for good. A bad port (70000 is above 65535) or a 425
// is not a refusal: the second listing tries EPSV again, and neither listing arrives.
INSTANTIATE_TEST_SUITE_P(
    Scripted, EpsvChoice,
    ::testing::Values(
        EpsvCase{"NotListedUsesPasv", false, nullptr, {"PASV", "LIST", "PASV", "LIST"}, true},
        EpsvCase{"ListedUsesEpsv", true, nullptr, {"EPSV", "LIST", "EPSV", "LIST"}, true},
        EpsvCase{"Refused500ThenPasvForGood",
                 true,
                 "500 EPSV not understood.",
                 {"EPSV", "PASV", "LIST", "PASV", "LIST"},
                 true},
        EpsvCase{"Refused502ThenPasvForGood",
                 true,
                 "502 Command not implemented.",
                 {"EPSV", "PASV", "LIST", "PASV", "LIST"},
                 true},
        // Anything but a refusal is no reason to try PASV, and no address to go to.
        EpsvCase{"BadPortNoFallBack",
                 true,
                 "229 Entering Extended Passive Mode (|||70000|)",
                 {"EPSV", "EPSV"},
                 false},
        EpsvCase{"TransientFailureNoFallBack",
                 true,
                 "425 Cannot open a data connection.",
                 {"EPSV", "EPSV"},
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Active mode over IPv6: a stranger on the data port ----

// A global IPv6 address of this machine other than ::1; empty when it has none.
std::string SecondIpv6Address() {
    // Returns the first address that is IPv6, on an interface that is up, and neither loopback nor
    // link-local; an empty string when getifaddrs fails or no such address is found.
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return {};
    }
    std::string found;
    // The loop stops at the first match, and the list is freed on every path after getifaddrs
    // succeeds.
    for (const ifaddrs* entry = list; entry != nullptr && found.empty(); entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET6 ||
            (entry->ifa_flags & IFF_UP) == 0) {
            continue;
        }
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
        if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr) || IN6_IS_ADDR_LINKLOCAL(&in6->sin6_addr)) {
            continue;
        }
        char text[INET6_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        found = text;
    }
    ::freeifaddrs(list);
    return found;
}

// Connects from source to [::1]:port and offers a listing line; invalid when it cannot.
test::UniqueFd IntrudeFrom(const std::string& source, std::uint16_t port) {
    // Binds to source with port 0, so the system picks the local port, then connects to ::1 on the
    // data port. Any failure returns an empty fd so the caller can skip.
    test::UniqueFd fd(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in6 local{};
    local.sin6_family = AF_INET6;
    ::inet_pton(AF_INET6, source.c_str(), &local.sin6_addr);
    sockaddr_in6 remote{};
    remote.sin6_family = AF_INET6;
    remote.sin6_port = htons(port);
    remote.sin6_addr = in6addr_loopback;
    if (!fd.Valid() ||
        ::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
        return {};
    }
    // Offers one listing line and then shuts down writing, so a reader that took this connection
    // would see the line followed by the end of its data.
    const std::string offer = "-rw-r--r-- 1 x x 6 Jan 01 00:00 planted.txt\r\n";
    [[maybe_unused]] auto sent = ::send(fd.Get(), offer.data(), offer.size(), MSG_NOSIGNAL);
    ::shutdown(fd.Get(), SHUT_WR);
    return fd;
}

// Needs a second IPv6 address on this machine (not a given on build machines), so it skips
// without one even under CI.
TEST(Ipv6Active, OnlyTheControlPeerGetsTheDataConnection) {
    REQUIRE_IPV6_LOOPBACK();
    const std::string stranger = SecondIpv6Address();
    if (stranger.empty()) {
        GTEST_SKIP() << "this machine has no IPv6 address besides ::1";
    }
    auto server = test::StartPyFtpd({"--host", "::1"});
    test::WriteFile(server->Root() / "real.txt", "real");
    Session s;
    ASSERT_TRUE(s.LogIn("::1", server->Port(), server->User(), server->Password()).Ok()) << s.Log();
    // The false argument gives active mode here: Prepare() sends EPRT and listens on the port it
    // names.
    DataConnection data(s.control, false, s.random, {});
    ASSERT_TRUE(data.Prepare()) << data.Error();
    const auto eprt = std::find_if(s.log.begin(), s.log.end(), [](const std::string& line) {
        return line.rfind("0:EPRT |2|::1|", 0) == 0;
    });
    ASSERT_NE(eprt, s.log.end()) << s.Log();
    // "0:EPRT |2|::1|" is 14 characters long, so substr(14) starts at the port; stoi stops at the
    // trailing '|'.
    const auto port = static_cast<std::uint16_t>(std::stoi(eprt->substr(14)));
    // The stranger connects before LIST is sent, so it is already waiting when the data connection
    // is accepted.
    test::UniqueFd intruder = IntrudeFrom(stranger, port);
    if (!intruder.Valid()) {
        GTEST_SKIP() << "cannot connect from " << stranger << " to ::1: " << std::strerror(errno);
    }
    ASSERT_NE(data.Start("LIST"), nullptr) << data.Error() << "\n" << s.Log();
    std::vector<std::string> lines;
    // The stop predicate never fires, so the read ends only when the data completes or after 30
    // seconds.
    EXPECT_EQ(data.ReadLines([] { return false; }, 30s,
                             [&](const std::string& line) {
                                 if (!line.empty()) {
                                     lines.push_back(line);
                                 }
                             }),
              LinesEnd::kComplete);
    EXPECT_TRUE(data.Finish()) << s.Log();
    // The listing must come from the server, holding its file and not the intruder's planted line.
    EXPECT_TRUE(Names(lines, "real.txt")) << ::testing::PrintToString(lines);
    EXPECT_FALSE(Names(lines, "planted.txt")) << ::testing::PrintToString(lines);
}

}  // namespace
}  // namespace kovra
