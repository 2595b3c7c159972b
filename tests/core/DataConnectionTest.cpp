// Reading the PASV and EPSV replies and writing the PORT and EPRT commands; in active mode, only
// the control connection's peer gets the data connection.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <future>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/DataConnection.h"
#include "support/TestFiles.h"
#include "support/TestServers.h"
#include "support/UniqueFd.h"

namespace kovra {
namespace {

using namespace std::chrono_literals;

struct PassiveCase {
    const char* line;
    bool valid;
    const char* host;
    int port;
};

class PassiveReply : public ::testing::TestWithParam<PassiveCase> {};

TEST_P(PassiveReply, IsReadAsItStands) {
    const auto& c = GetParam();
    auto address = ParsePassiveReply(c.line);
    ASSERT_EQ(address.has_value(), c.valid) << c.line;
    if (c.valid) {
        EXPECT_EQ(address->host, c.host);
        EXPECT_EQ(address->port, c.port);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PassiveReply,
    ::testing::Values(
        PassiveCase{"227 Entering Passive Mode (192,168,1,2,19,137)", true, "192.168.1.2", 5001},
        PassiveCase{"227 Entering Passive Mode (127,0,0,1,4,1).", true, "127.0.0.1", 1025},
        PassiveCase{"227 ok (10,0,0,1,255,255) and more text", true, "10.0.0.1", 65535},
        PassiveCase{"227 (1,2,3,4, 7, 8)", true, "1.2.3.4", 7 * 256 + 8},
        PassiveCase{"227 Entering Passive Mode 192,168,1,2,19,137", false, "", 0},
        PassiveCase{"227 (192,168,1,2,19)", false, "", 0},
        PassiveCase{"227 (192,168,1,2,x,137)", false, "", 0},
        PassiveCase{"227 (192,168,1,2,19,)", false, "", 0},
        PassiveCase{"227 (1234567890123456,0,0,1,4,1)", false, "", 0},
        PassiveCase{"227 (1,2,3,4,256,1)", false, "", 0},
        PassiveCase{"200 (192,168,1,2,19,137)", false, "", 0}, PassiveCase{"", false, "", 0}));

struct ExtendedPassiveCase {
    const char* line;
    int port;  // 0: refused
};

class ExtendedPassiveReply : public ::testing::TestWithParam<ExtendedPassiveCase> {};

// A 229 reply carries a port and nothing else: no address can be named, so none can be followed.
TEST_P(ExtendedPassiveReply, GivesThePortOfAStrictReplyOnly) {
    const auto& c = GetParam();
    auto port = ParseExtendedPassiveReply(c.line);
    ASSERT_EQ(port.has_value(), c.port != 0) << c.line;
    if (port) {
        EXPECT_EQ(*port, c.port) << c.line;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ExtendedPassiveReply,
    ::testing::Values(
        ExtendedPassiveCase{"229 Entering Extended Passive Mode (|||6446|)", 6446},
        ExtendedPassiveCase{"229 Entering Extended Passive Mode (|||6446|).", 6446},
        ExtendedPassiveCase{"229 (!!!1!)", 1}, ExtendedPassiveCase{"229 (~~~65535~)", 65535},
        ExtendedPassiveCase{"229 (|||00021|)", 21},
        // The address fields must stay empty: a reply naming a host is refused.
        ExtendedPassiveCase{"229 (|2|::1|6446|)", 0},
        ExtendedPassiveCase{"229 (|1|10.0.0.1|6446|)", 0},
        ExtendedPassiveCase{"229 (||10.0.0.1|6446|)", 0},
        // Port out of range, missing, too long, signed or not a number.
        ExtendedPassiveCase{"229 (|||0|)", 0}, ExtendedPassiveCase{"229 (|||65536|)", 0},
        ExtendedPassiveCase{"229 (|||70000|)", 0}, ExtendedPassiveCase{"229 (||||)", 0},
        ExtendedPassiveCase{"229 (|||000021|)", 0}, ExtendedPassiveCase{"229 (|||+21|)", 0},
        ExtendedPassiveCase{"229 (|||-21|)", 0}, ExtendedPassiveCase{"229 (|||2 1|)", 0},
        ExtendedPassiveCase{"229 (|||21a|)", 0},
        // Delimiters: not the same four times, a blank, a control character, a digit, non-ASCII.
        ExtendedPassiveCase{"229 (|||6446!)", 0}, ExtendedPassiveCase{"229 (||!6446|)", 0},
        ExtendedPassiveCase{"229 (   6446 )", 0}, ExtendedPassiveCase{"229 (\t\t\t6446\t)", 0},
        ExtendedPassiveCase{"229 (1116446"
                            "1)",
                            0},
        ExtendedPassiveCase{"229 (\xc3\xc3\xc3"
                            "6446\xc3)",
                            0},
        // The shape around it: no closing parenthesis, nothing after "(", another code.
        ExtendedPassiveCase{"229 (|||6446|", 0}, ExtendedPassiveCase{"229 (|||6446", 0},
        ExtendedPassiveCase{"229 (", 0}, ExtendedPassiveCase{"229 Extended Passive Mode", 0},
        ExtendedPassiveCase{"227 (|||6446|)", 0}, ExtendedPassiveCase{"", 0}));

TEST(EprtCommand, NamesTheFamilyTheAddressAndThePort) {
    const struct {
        const char* address;
        int port;
        const char* command;
    } cases[] = {
        {"::1", 6446, "EPRT |2|::1|6446|"},
        {"2001:db8::5", 65535, "EPRT |2|2001:db8::5|65535|"},
        {"127.0.0.1", 3855, "EPRT |1|127.0.0.1|3855|"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EprtCommand(c.address, c.port), c.command) << c.address;
    }
}

TEST(PortCommand, ReplacesDotsAndAppendsTheBytes) {
    const struct {
        const char* address;
        int high;
        int low;
        const char* command;
    } cases[] = {
        {"10.0.0.5", 20, 100, "PORT 10,0,0,5,20,100"},
        {"127.0.0.1", 0, 0, "PORT 127,0,0,1,0,0"},
        {"192.168.100.254", 255, 255, "PORT 192,168,100,254,255,255"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PortCommand(c.address, c.high, c.low), c.command) << c.address;
    }
}

// ---- Active mode: a stranger on the data port ----

// A TCP connection to 127.0.0.1:port from the given local address (all of 127/8 is loopback on
// Linux); invalid with the error in *error when it fails.
test::UniqueFd ConnectFrom(const char* source, std::uint16_t port, int* error) {
    test::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
        *error = errno;
        return {};
    }
    *error = 0;
    return fd;
}

void SendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            throw std::runtime_error("send failed");
        }
        sent += static_cast<std::size_t>(n);
    }
}

std::string ReceiveAll(int fd) {
    std::string bytes;
    char chunk[65536];
    for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;) {
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    return bytes;
}

// Somebody other than the server who finds the data port: connects from 127.0.0.2, offers a
// listing line of its own and ends its side, as a server's data connection would.
class Intruder {
  public:
    void Connect(std::uint16_t port) {
        fd_ = ConnectFrom("127.0.0.2", port, &connectError_);
        if (!fd_.Valid()) {
            return;
        }
        SendAll(fd_.Get(), kOffer);
        ::shutdown(fd_.Get(), SHUT_WR);
        // Until the bytes are acknowledged they are not yet waiting at the client.
        for (int i = 0; i < 500; ++i) {
            int unacknowledged = 0;
            if (::ioctl(fd_.Get(), SIOCOUTQ, &unacknowledged) != 0 || unacknowledged == 0) {
                break;
            }
            std::this_thread::sleep_for(10ms);
        }
    }
    int ConnectError() const { return connectError_; }
    bool Connected() const { return fd_.Valid(); }
    // How the client ended the connection: ECONNRESET when it closed it with the offered bytes
    // unread and sent nothing; 0 after an orderly close; -1 when it sent data or did not end it.
    int End() const {
        pollfd p{fd_.Get(), POLLIN, 0};
        if (::poll(&p, 1, 30000) != 1) {
            return -1;
        }
        char byte = 0;
        const ssize_t n = ::recv(fd_.Get(), &byte, 1, 0);
        return n < 0 ? errno : n == 0 ? 0 : -1;
    }

    static constexpr const char* kOffer = "-rw-r--r-- 1 x x 6 Jan 01 00:00 planted.txt\r\n";

  private:
    test::UniqueFd fd_;
    int connectError_ = 0;
};

enum class Transfer { kList, kRetr, kStor };
enum class Arrival {
    kFirst,  // at the port before the server
    kLate,   // once the server's data connection is open
};

struct ActiveCase {
    Transfer transfer;
    Arrival arrival;
};

std::string CaseName(const ::testing::TestParamInfo<ActiveCase>& info) {
    const char* transfer = info.param.transfer == Transfer::kList   ? "List"
                           : info.param.transfer == Transfer::kRetr ? "Retr"
                                                                    : "Stor";
    return std::string(transfer) + (info.param.arrival == Arrival::kFirst ? "First" : "Late");
}

class ActiveMode : public ::testing::TestWithParam<ActiveCase> {};

// The server connects to the PORT address only after the intruder. The transfer still moves its
// bytes over the server's own connection, exactly; the intruder's connection is dropped unread.
// A late intruder finds nobody listening any more.
TEST_P(ActiveMode, OnlyTheControlPeerGetsTheDataConnection) {
    const ActiveCase c = GetParam();
    const std::string listing =
        "-rw-r--r-- 1 u g 3 Jan 01 00:00 a.txt\r\ndrwxr-xr-x 2 u g 4096 Jan 01 00:00 sub\r\n";
    const std::string file = test::RandomBytes(300 * 1024, 11);
    const std::string command = c.transfer == Transfer::kList   ? "LIST"
                                : c.transfer == Transfer::kRetr ? "RETR file.bin"
                                                                : "STOR file.bin";

    std::atomic<std::uint16_t> dataPort{0};
    Intruder intruder;
    std::promise<std::string> stored;
    test::ScriptedServer server({
        {.expect = "PORT 127,0,0,1,*",
         .reply = {"200 PORT command successful."},
         .action =
             [&] {
                 if (c.arrival == Arrival::kFirst) {
                     intruder.Connect(dataPort);
                 }
             }},
        {.expect = command,
         .reply = {"150 Opening data connection."},
         .action =
             [&] {
                 int error = 0;
                 test::UniqueFd data = ConnectFrom("127.0.0.1", dataPort, &error);
                 if (!data.Valid()) {
                     throw std::runtime_error("the server could not connect: " +
                                              std::to_string(error));
                 }
                 if (c.transfer == Transfer::kStor) {
                     stored.set_value(ReceiveAll(data.Get()));
                 } else {
                     SendAll(data.Get(), c.transfer == Transfer::kList ? listing : file);
                 }
             },
         .afterAction = {"226 Transfer complete."}},
    });

    ControlConnection control([&](const std::string& text, LogColour) {
        if (text.rfind("PORT ", 0) == 0) {
            const auto comma = text.rfind(',');
            const auto before = text.rfind(',', comma - 1);
            dataPort = static_cast<std::uint16_t>(
                std::stoi(text.substr(before + 1, comma - before - 1)) * 256 +
                std::stoi(text.substr(comma + 1)));
        }
    });
    control.Connect("127.0.0.1", server.Port(), 10s);
    std::mt19937 random(std::random_device{}());  // a port of its own, whatever ran before
    DataConnection data(control, false, random,
                        {.lineRead = 10s, .stopPoll = 100ms, .accept = 20s, .connect = 20s});
    ASSERT_TRUE(data.Prepare()) << data.Error();
    platform::TcpClient* socket = data.Start(command);
    ASSERT_NE(socket, nullptr) << data.Error();

    Intruder late;
    if (c.arrival == Arrival::kLate) {
        late.Connect(dataPort);
    }
    switch (c.transfer) {
        case Transfer::kList: {
            std::string lines;
            const LinesEnd end = data.ReadLines([] { return false; }, 30s,
                                                [&](const std::string& l) { lines += l + "\r\n"; });
            EXPECT_EQ(end, LinesEnd::kComplete) << data.Error();
            EXPECT_EQ(lines, listing);
            break;
        }
        case Transfer::kRetr: {
            std::string received;
            char chunk[65536];
            while (auto n = socket->Receive(chunk, sizeof chunk, 30s)) {
                if (*n == 0) {
                    break;
                }
                received.append(chunk, *n);
            }
            EXPECT_TRUE(received == file) << received.size() << " bytes of " << file.size();
            break;
        }
        case Transfer::kStor:
            socket->WriteAll(file.data(), file.size());
            break;
    }
    EXPECT_TRUE(data.Finish());
    EXPECT_TRUE(server.Mismatches().empty()) << ::testing::PrintToString(server.Mismatches());
    if (c.transfer == Transfer::kStor) {
        auto upload = stored.get_future();
        ASSERT_EQ(upload.wait_for(30s), std::future_status::ready);
        EXPECT_TRUE(upload.get() == file) << "the server's copy differs";
    }

    if (c.arrival == Arrival::kFirst) {
        ASSERT_TRUE(intruder.Connected()) << "the port was not listening before the server came";
        EXPECT_EQ(intruder.End(), ECONNRESET) << "the intruder's connection was used";
    } else {
        EXPECT_FALSE(late.Connected()) << "the data port still accepts";
        EXPECT_EQ(late.ConnectError(), ECONNREFUSED);
    }
}

INSTANTIATE_TEST_SUITE_P(Transfers, ActiveMode,
                         ::testing::Values(ActiveCase{Transfer::kList, Arrival::kFirst},
                                           ActiveCase{Transfer::kRetr, Arrival::kFirst},
                                           ActiveCase{Transfer::kStor, Arrival::kFirst},
                                           ActiveCase{Transfer::kList, Arrival::kLate},
                                           ActiveCase{Transfer::kRetr, Arrival::kLate},
                                           ActiveCase{Transfer::kStor, Arrival::kLate}),
                         CaseName);

}  // namespace
}  // namespace kovra
