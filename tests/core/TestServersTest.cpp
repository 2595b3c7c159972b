// Checks the test servers themselves with a bare client on raw sockets, so that the engine's own
// code plays no part in it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestServers.h"

namespace kovra::test {
namespace {

using namespace std::chrono_literals;

struct Reply {
    int code = 0;  // 0: connection closed or broken before a whole reply arrived
    std::string lines;
};

// Just enough FTP to talk to a server: send a line, read one (possibly multi-line) reply.
class BareClient {
  public:
    explicit BareClient(std::uint16_t port)
        : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        // Only keeps a broken server from hanging the suite.
        const timeval limit{30, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ =
            ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~BareClient() { ::close(fd_); }
    BareClient(const BareClient&) = delete;
    BareClient& operator=(const BareClient&) = delete;

    bool Connected() const { return connected_; }

    void Send(const std::string& line) {
        const std::string data = line + "\r\n";
        ASSERT_EQ(::send(fd_, data.data(), data.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(data.size()));
    }

    // A reply ends with a line that starts with the first line's code and a blank.
    Reply Read() {
        Reply reply;
        std::string line;
        while (ReadLine(&line)) {
            reply.lines += line + "\n";
            const bool isLast =
                line.size() >= 4 && line[3] == ' ' && line.compare(0, 3, reply.lines, 0, 3) == 0;
            if (isLast) {
                reply.code = std::atoi(line.substr(0, 3).c_str());
                return reply;
            }
        }
        return reply;
    }

    Reply Command(const std::string& line) {
        Send(line);
        return Read();
    }

    // True when the server has closed the connection and sends nothing more.
    bool ClosedByServer() {
        char byte = 0;
        return pending_.empty() && ::recv(fd_, &byte, 1, 0) == 0;
    }

  private:
    bool ReadLine(std::string* line) {
        std::size_t end;
        while ((end = pending_.find("\r\n")) == std::string::npos) {
            char chunk[1024];
            const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
            if (got <= 0) {
                return false;
            }
            pending_.append(chunk, static_cast<std::size_t>(got));
        }
        *line = pending_.substr(0, end);
        pending_.erase(0, end + 2);
        return true;
    }

    int fd_;
    bool connected_ = false;
    std::string pending_;
};

bool PortAccepts(std::uint16_t port) {
    BareClient probe(port);
    return probe.Connected();
}

TEST(TempDirTest, IsNewAndTakesItsContentsWithIt) {
    std::filesystem::path kept;
    {
        TempDir first;
        TempDir second;
        EXPECT_NE(first.Path(), second.Path());
        EXPECT_TRUE(std::filesystem::is_directory(first.Path()));
        EXPECT_TRUE(std::filesystem::is_empty(first.Path()));
        kept = first.Path();
        const auto locked = first.Path() / "a" / "locked";
        std::filesystem::create_directories(locked);
        std::ofstream(locked / "file.txt") << "data";
        std::filesystem::permissions(locked, std::filesystem::perms(0500));
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}

// Each real server, started by name; nullptr with a reason when it cannot run here.
struct ServerKind {
    const char* name;
    std::function<std::unique_ptr<FtpServer>(std::string*)> start;
};

const ServerKind kServers[] = {
    {"pyftpdlib", [](std::string*) { return StartPyFtpd(); }},
    {"vsftpd", [](std::string* whyNot) { return StartVsftpd(whyNot); }},
};

class RealServerTest : public testing::TestWithParam<ServerKind> {
  protected:
    void SetUp() override {
        std::string whyNot;
        server_ = GetParam().start(&whyNot);
        if (!server_) {
            if (ServersMustRun()) {
                FAIL() << GetParam().name << " cannot run here: " << whyNot;
            }
            GTEST_SKIP() << GetParam().name << " cannot run here: " << whyNot;
        }
        EXPECT_STREQ(server_->Name(), GetParam().name);
        EXPECT_EQ(server_->Host(), "127.0.0.1");
    }

    std::unique_ptr<FtpServer> server_;
};

TEST_P(RealServerTest, ServesItsRootToItsAccount) {
    std::ofstream(server_->Root() / "hello.txt") << "hello";
    BareClient client(server_->Port());
    ASSERT_TRUE(client.Connected());
    EXPECT_EQ(client.Read().code, 220);
    EXPECT_EQ(client.Command("USER " + server_->User()).code, 331);
    const Reply login = client.Command("PASS " + server_->Password());
    ASSERT_EQ(login.code, 230) << login.lines;
    EXPECT_EQ(client.Command("TYPE I").code, 200);
    const Reply size = client.Command("SIZE hello.txt");
    EXPECT_EQ(size.code, 213);
    EXPECT_EQ(size.lines, "213 5\n");
    EXPECT_EQ(client.Command("QUIT").code, 221);
}

TEST_P(RealServerTest, AcceptsOnlyTheRightPassword) {
    struct Case {
        std::string password;
        int expected;
    };
    const Case cases[] = {
        {server_->Password(), 230},
        {server_->Password() + "x", 530},
        {"", 530},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("password \"" + c.password + "\"");
        BareClient client(server_->Port());
        ASSERT_TRUE(client.Connected());
        EXPECT_EQ(client.Read().code, 220);
        EXPECT_EQ(client.Command("USER " + server_->User()).code, 331);
        const Reply reply = client.Command("PASS " + c.password);
        EXPECT_EQ(reply.code, c.expected) << reply.lines;
    }
}

TEST_P(RealServerTest, StopsWhenDestroyed) {
    const std::uint16_t port = server_->Port();
    const std::filesystem::path root = server_->Root();
    ASSERT_TRUE(PortAccepts(port));
    server_.reset();
    EXPECT_FALSE(PortAccepts(port));
    EXPECT_FALSE(std::filesystem::exists(root));
}

INSTANTIATE_TEST_SUITE_P(Servers, RealServerTest, testing::ValuesIn(kServers),
                         [](const testing::TestParamInfo<ServerKind>& info) {
                             return std::string(info.param.name);
                         });

// The system account behind vsftpd is shared; a second server must not lock out the first.
TEST(VsftpdTest, ServersRunningAtOnceAllLogIn) {
    std::string whyNot;
    auto first = StartVsftpd(&whyNot);
    if (!first) {
        if (ServersMustRun()) {
            FAIL() << "vsftpd cannot run here: " << whyNot;
        }
        GTEST_SKIP() << "vsftpd cannot run here: " << whyNot;
    }
    auto second = StartVsftpd(&whyNot);
    ASSERT_NE(second, nullptr) << whyNot;
    for (const FtpServer* server : {first.get(), second.get()}) {
        SCOPED_TRACE("port " + std::to_string(server->Port()));
        BareClient client(server->Port());
        ASSERT_TRUE(client.Connected());
        EXPECT_EQ(client.Read().code, 220);
        EXPECT_EQ(client.Command("USER " + server->User()).code, 331);
        EXPECT_EQ(client.Command("PASS " + server->Password()).code, 230);
    }
}

TEST(PyFtpdTest, PassesScriptOptionsToTheServer) {
    auto server = StartPyFtpd({"--masquerade", "192.0.2.7"});
    BareClient client(server->Port());
    ASSERT_TRUE(client.Connected());
    EXPECT_EQ(client.Read().code, 220);
    EXPECT_EQ(client.Command("USER " + server->User()).code, 331);
    EXPECT_EQ(client.Command("PASS " + server->Password()).code, 230);
    const Reply passive = client.Command("PASV");
    EXPECT_EQ(passive.code, 227);
    EXPECT_NE(passive.lines.find("(192,0,2,7,"), std::string::npos) << passive.lines;
}

TEST(PyFtpdTest, ReportsAServerThatDoesNotStartWithItsStderr) {
    try {
        StartPyFtpd({"--no-such-option"});
        ADD_FAILURE() << "the server started with an unknown option";
    } catch (const std::runtime_error& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("did not print its port"), std::string::npos) << message;
        EXPECT_NE(message.find("--no-such-option"), std::string::npos) << message;
    }
}

TEST(ScriptedServerTest, RecordsLinesAndAnswersMismatches) {
    ScriptedServer server({
        {.reply = {"220-Scripted", "220 ready"}},
        {.expect = "USER *", .reply = {"331 Password?"}},
        {.expect = "PASS secret", .reply = {"230 In."}},
        {.expect = "QUIT", .reply = {"221 Bye."}, .close = true},
    });
    BareClient client(server.Port());
    ASSERT_TRUE(client.Connected());
    const Reply greeting = client.Read();
    EXPECT_EQ(greeting.code, 220);
    EXPECT_EQ(greeting.lines, "220-Scripted\n220 ready\n");
    EXPECT_EQ(client.Command("USER anyone").code, 331);
    EXPECT_EQ(client.Command("PASS wrong").lines, "500 Unexpected command.\n");
    EXPECT_EQ(client.Command("PASS secret").code, 230);
    EXPECT_EQ(client.Command("QUIT").code, 221);
    EXPECT_TRUE(client.ClosedByServer());
    EXPECT_TRUE(server.WaitForClientGone(30s));
    EXPECT_EQ(server.Received(),
              (std::vector<std::string>{"USER anyone", "PASS wrong", "PASS secret", "QUIT"}));
    EXPECT_EQ(server.Mismatches(), std::vector<std::string>{"PASS wrong"});
}

TEST(ScriptedServerTest, ContinuesOnTheNextConnectionAfterAClose) {
    std::promise<void> actionRan;
    ScriptedServer server({
        {.reply = {"220 first"}},
        {.expect = "NOOP", .reply = {"421 Going away."}, .close = true},
        {.reply = {"220 second"}, .delay = 10ms},
        {.expect = "SILENT"},
        {.expect = "STAT",
         .reply = {"211 Fine."},
         .action = [&actionRan] { actionRan.set_value(); }},
    });
    {
        BareClient first(server.Port());
        EXPECT_EQ(first.Read().lines, "220 first\n");
        EXPECT_EQ(first.Command("NOOP").code, 421);
        EXPECT_TRUE(first.ClosedByServer());
    }
    BareClient second(server.Port());
    EXPECT_EQ(second.Read().lines, "220 second\n");
    second.Send("SILENT");
    // Nothing came for SILENT, so the next reply read is the one to STAT.
    EXPECT_EQ(second.Command("STAT").lines, "211 Fine.\n");
    EXPECT_EQ(actionRan.get_future().wait_for(30s), std::future_status::ready);
    EXPECT_EQ(second.Command("HELP").lines, "502 Not scripted.\n");
    EXPECT_TRUE(server.WaitForReceived(4, 30s));
    EXPECT_EQ(server.Received(), (std::vector<std::string>{"NOOP", "SILENT", "STAT", "HELP"}));
    EXPECT_TRUE(server.Mismatches().empty());
}

TEST(ScriptedServerTest, AGreetingStepIsNotMatchedByALine) {
    ScriptedServer server({
        {.reply = {"220 only"}},
        {"QUIT", {"221 Bye."}},
        {.reply = {"220 again"}},
    });
    BareClient client(server.Port());
    EXPECT_EQ(client.Read().code, 220);
    EXPECT_EQ(client.Command("QUIT").code, 221);
    // The script now waits for a new connection.
    EXPECT_EQ(client.Command("NOOP").code, 500);
    EXPECT_EQ(server.Mismatches(), std::vector<std::string>{"NOOP"});
}

TEST(ScriptedServerTest, ReportsAnActionThatThrows) {
    ScriptedServer server({
        {.reply = {"220 ready"}, .action = [] { throw std::runtime_error("no data port"); }},
    });
    BareClient client(server.Port());
    EXPECT_EQ(client.Read().code, 220);
    EXPECT_EQ(client.Command("NOOP").code, 502);
    EXPECT_EQ(server.Mismatches(), std::vector<std::string>{"(action failed: no data port)"});
}

TEST(ScriptedServerTest, StopsWhileAClientIsConnected) {
    std::optional<ScriptedServer> server(std::in_place,
                                         std::vector<ScriptStep>{{.reply = {"220 hi"}}});
    EXPECT_FALSE(server->WaitForClientGone(1ms));  // nobody has connected yet
    BareClient client(server->Port());
    EXPECT_EQ(client.Read().code, 220);
    server.reset();
    EXPECT_TRUE(client.ClosedByServer());
}

}  // namespace
}  // namespace kovra::test
