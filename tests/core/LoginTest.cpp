// The connection worker's connect, greeting, login, keep-alive and disconnect, against real
// servers on loopback and against scripted ones.

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <functional>
#include <thread>

#include "WorkerHarness.h"
#include "platform/Tcp.h"
#include "support/Loopback.h"
#include "support/TestServers.h"

namespace kovra {
namespace {

using namespace std::chrono_literals;
using test::ScriptStep;
using test::Seen;
using test::WorkerHarness;

// The log of a login must be exactly this, where "1:230*" means a blue line starting with 230.
// After FEAT come the options a server's features call for (afterFeat).
void ExpectLoginLog(const std::vector<std::string>& log, const std::string& user,
                    const std::vector<std::string>& afterFeat = {}) {
    // Prefixes: "0:" sent or status lines, "1:" reply lines, "2:" failures; a trailing "*" marks a
    // prefix match.
    std::vector<std::string> expected = {
        "0:Trying to connect with 127.0.0.1",
        "0:Connection Established",
        "1:220*",
        "0:USER " + user,
        "1:331*",
        "0:PASS *******",
        "1:230*",
        "0:SYST",
        "1:215*",
        "0:TYPE I",
        "1:200*",
        "0:FEAT",
        "1:211*",
    };
    // Server-specific option lines go after FEAT's reply, which is the last fixed step.
    expected.insert(expected.end(), afterFeat.begin(), afterFeat.end());
    // Multi-line replies add blue lines; fold each run of blue lines into its first line.
    std::vector<std::string> folded;
    // A "1:" line directly after another "1:" line is dropped, so "1:211-Features", "1: MDTM",
    // "1:211 End" fold into "1:211-Features", which matches "1:211*". Two separate replies in a
    // row would fold too, which the expected lists avoid.
    for (const auto& line : log) {
        if (line.rfind("1:", 0) == 0 && !folded.empty() && folded.back().rfind("1:", 0) == 0) {
            continue;
        }
        folded.push_back(line);
    }
    // The size must match exactly; on failure the whole unfolded log is printed.
    ASSERT_EQ(folded.size(), expected.size()) << ::testing::PrintToString(log);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::string& want = expected[i];
        // "1:*" reduces to the prefix "1:", so it accepts any reply line.
        if (want.back() == '*') {
            EXPECT_EQ(folded[i].rfind(want.substr(0, want.size() - 1), 0), 0u)
                << "line " << i << ": " << folded[i];
        } else {
            EXPECT_EQ(folded[i], want) << "line " << i;
        }
    }
}

class RealServerLogin : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        std::string why;
        // pyftpdlib starts without a reason argument, so why stays empty if it fails.
        server_ =
            std::string(GetParam()) == "pyftpdlib" ? test::StartPyFtpd() : test::StartVsftpd(&why);
        if (!server_) {
            if (test::ServersMustRun()) {
                FAIL() << GetParam() << " cannot run here: " << why;
            }
            GTEST_SKIP() << GetParam() << " cannot run here: " << why;
        }
    }
    std::unique_ptr<test::FtpServer> server_;
};

TEST_P(RealServerLogin, LogsEveryStepAndReportsLoggedIn) {
    WorkerHarness h;
    h.Connect(server_->Host(), server_->Port(), server_->User(), server_->Password());
    // The state report is waited for because it comes after the login message, so the whole login
    // has been logged by then.
    ASSERT_TRUE(h.WaitForId(Seen::kState));
    // pyftpdlib offers UTF-8 names and MLSD facts beyond those it sends unasked.
    const std::vector<std::string> options =
        std::string(GetParam()) == "pyftpdlib"
            ? std::vector<
                  std::string>{"0:OPTS UTF8 ON", "1:*",
                               "0:OPTS MLST type;perm;size;modify;unix.mode;unix.uid;unix.gid;",
                               "1:200*"}
            : std::vector<std::string>{};
    ExpectLoginLog(h.LogLines(), server_->User(), options);
    auto all = h.All();
    auto loggedIn =
        std::find_if(all.begin(), all.end(), [](const auto& r) { return r.id == Seen::kLoggedIn; });
    auto state =
        std::find_if(all.begin(), all.end(), [](const auto& r) { return r.id == Seen::kState; });
    ASSERT_NE(loggedIn, all.end());
    // kLoggedIn must come before the state report.
    EXPECT_LT(loggedIn - all.begin(), state - all.begin());  // the window hears first
    EXPECT_TRUE(state->connected);
    // Every message's text is searched, including the log, where PASS appears masked.
    for (const auto& r : all) {  // the password never travels in a message
        EXPECT_EQ(r.text.find(server_->Password()), std::string::npos) << r.text;
    }
}

TEST_P(RealServerLogin, PwdReportsTheFolderBeforeItsReplyIsLogged) {
    WorkerHarness h;
    h.Connect(server_->Host(), server_->Port(), server_->User(), server_->Password());
    ASSERT_TRUE(h.WaitForId(Seen::kLoggedIn));
    h.Post(request::AskFolder{});
    ASSERT_TRUE(h.WaitForId(Seen::kFolder));
    ASSERT_TRUE(h.Settle());
    auto all = h.All();
    auto dir =
        std::find_if(all.begin(), all.end(), [](const auto& r) { return r.id == Seen::kFolder; });
    // pyftpdlib shows its root as "/"; vsftpd shows the real path of the user's home.
    const std::string home = std::string(GetParam()) == "vsftpd" ? server_->Root().string() : "/";
    EXPECT_EQ(dir->text, home);
    EXPECT_EQ(h.RemoteFolder(), home);
    // The report sits between the PWD command and its 257 reply.
    ASSERT_NE(dir + 1, all.end());
    EXPECT_EQ((dir + 1)->text.rfind("257", 0), 0u);
    EXPECT_EQ((dir - 1)->text, "PWD");
}

TEST_P(RealServerLogin, WrongPasswordFailsAndDisconnects) {
    WorkerHarness h;
    h.Connect(server_->Host(), server_->Port(), server_->User(), "not-the-password");
    // A rejected login ends with three lines: the 530 reply, the failure line, then
    // "Disconnected".
    ASSERT_TRUE(h.WaitForId(Seen::kState, 2));
    auto log = h.LogLines();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[log.size() - 3].rfind("1:530", 0), 0u) << log[log.size() - 3];
    EXPECT_EQ(log[log.size() - 2], "2:Authentication failed.");
    EXPECT_EQ(log[log.size() - 1], "0:Disconnected");
    EXPECT_EQ(h.Count(Seen::kLoggedIn), 0);
    EXPECT_FALSE(h.Connected());
    // A failed login also ends the worker thread.
    EXPECT_TRUE(h.Worker().WaitFinished(10s));
}

INSTANTIATE_TEST_SUITE_P(Servers, RealServerLogin, ::testing::Values("pyftpdlib", "vsftpd"));

TEST(Login, RefusedConnectLogsTheSystemTextAndTheWorkerGoesOn) {
    // Binding port 0 takes a free port, and closing the listener leaves nothing there, so the
    // connect is refused.
    platform::TcpListener probe;
    probe.Listen("127.0.0.1", 0);
    int port = probe.Port();
    probe.Close();
    WorkerHarness h;
    h.Connect("127.0.0.1", port, "u", "p");
    ASSERT_TRUE(h.Settle());
    // The system's own text for the refusal is logged as a failure; there is no "Disconnected"
    // line.
    EXPECT_EQ(h.LogLines(), (std::vector<std::string>{"0:Trying to connect with 127.0.0.1",
                                                      "2:Connection refused"}));
    h.Post(request::Disconnect{});
    ASSERT_TRUE(h.Settle());
    // Disconnect after a failed connect adds no log line.
    EXPECT_EQ(h.LogLines().size(), 2u);
    // Disconnect on a worker whose connect failed does nothing, and requests are still taken.
    h.Post(request::AskFolder{});
    ASSERT_TRUE(h.Settle());
    EXPECT_TRUE(h.Worker().Running());
    EXPECT_FALSE(h.Connected());
    // No state report is sent at all, since the connect never succeeded.
    EXPECT_EQ(h.Count(Seen::kState), 0);
}

// Each step pairs an expected command with the lines sent back; the first step, with an empty
// command, is the greeting sent unasked. FEAT is not scripted, so logins built on this get 502 for
// it.
std::vector<ScriptStep> LoginScript(std::vector<std::string> greeting = {"220 ready"}) {
    return {
        {"", std::move(greeting)},          {"USER bob", {"331 Password required"}},
        {"PASS secret", {"230 Logged in"}}, {"SYST", {"215 UNIX Type: L8"}},
        {"TYPE I", {"200 Type set to I"}},
    };
}

TEST(Login, MultiLineGreetingCountsOnceWhenItEnds) {
    // Continuation lines may start with a blank or with other digits.
    test::ScriptedServer server(
        LoginScript({"220-Welcome", " to the test", "331 not a reply here", "220 ready"}));
    WorkerHarness h;
    h.Connect("127.0.0.1", server.Port(), "bob", "secret");
    ASSERT_TRUE(h.WaitForId(Seen::kLoggedIn));
    EXPECT_TRUE(server.Mismatches().empty()) << ::testing::PrintToString(server.Mismatches());
    auto log = h.LogLines();
    ASSERT_GE(log.size(), 7u);
    // The log keeps every line of the greeting, in order, and USER comes only after the last one.
    EXPECT_EQ(std::vector<std::string>(log.begin() + 2, log.begin() + 7),
              (std::vector<std::string>{"1:220-Welcome", "1: to the test", "1:331 not a reply here",
                                        "1:220 ready", "0:USER bob"}));
}

TEST(Login, SilentServerIsAnInvalidGreeting) {
    // One step with no lines: the server accepts and never speaks.
    test::ScriptedServer server(std::vector<ScriptStep>{ScriptStep{"", {}}});
    WorkerHarness h;
    h.Connect("127.0.0.1", server.Port(), "bob", "secret");
    ASSERT_TRUE(h.WaitForLog("Disconnected", 20s));
    auto log = h.LogLines();
    EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
              (std::vector<std::string>{"2:Invalid server Greeting.", "0:Disconnected"}));
    // The worker sends nothing before a valid greeting.
    EXPECT_TRUE(server.Received().empty());
    ASSERT_TRUE(h.Worker().WaitFinished(10s));
    EXPECT_EQ(h.Count(Seen::kState), 1);  // a failed greeting reports once
}

struct LoginFailureCase {
    // Used as the test name suffix.
    const char* name;
    std::vector<ScriptStep> script;
    const char* failure;
    // The commands the server must have received, in order.
    std::vector<std::string> sent;
};

class LoginFailure : public ::testing::TestWithParam<LoginFailureCase> {};

TEST_P(LoginFailure, EndsWithTheFailureLineAndDisconnected) {
    const auto& c = GetParam();
    test::ScriptedServer server(c.script);
    WorkerHarness h;
    h.Connect("127.0.0.1", server.Port(), "bob", "secret");
    ASSERT_TRUE(h.WaitForLog("Disconnected", 20s));
    ASSERT_TRUE(h.Worker().WaitFinished(10s));
    auto log = h.LogLines();
    EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
              (std::vector<std::string>{std::string("2:") + c.failure, "0:Disconnected"}));
    EXPECT_EQ(server.Received(), c.sent);
    EXPECT_EQ(h.Count(Seen::kLoggedIn), 0);
    // One state report for the connect, one for the disconnect.
    EXPECT_EQ(h.Count(Seen::kState), 2);
    EXPECT_FALSE(h.Connected());
}

INSTANTIATE_TEST_SUITE_P(
    Scripted, LoginFailure,
    ::testing::Values(LoginFailureCase{"ClosesAfterUser",
                                       {{"", {"220 ready"}}, {"USER bob", {}, 0ms, true}},
                                       "Invalid server response.",
                                       {"USER bob"}},
                      LoginFailureCase{"RejectsPassword",
                                       {{"", {"220 ready"}},
                                        {"USER bob", {"331 Password required"}},
                                        {"PASS secret", {"530 Login incorrect."}}},
                                       "Authentication failed.",
                                       {"USER bob", "PASS secret"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Login, EmptyPasswordStillSendsPassWithItsBlank) {
    auto script = LoginScript();
    // The third step is PASS; an empty password still sends the command with its trailing blank.
    script[2].expect = "PASS ";
    test::ScriptedServer server(script);
    WorkerHarness h;
    h.Connect("127.0.0.1", server.Port(), "bob", "");
    ASSERT_TRUE(h.WaitForId(Seen::kLoggedIn));
    EXPECT_TRUE(server.Mismatches().empty());
    auto log = h.LogLines();
    EXPECT_NE(std::find(log.begin(), log.end(), "0:PASS *******"), log.end());
}

TEST(Login, NameAloneIsEnoughWhenTheServerSaysSo) {
    // RFC 959: 230 to USER logs the user in; PASS is never sent then.
    test::ScriptedServer server({{"", {"220 ready"}},
                                 {"USER bob", {"230 welcome"}},
                                 {"SYST", {"215 UNIX Type: L8"}},
                                 {"TYPE I", {"200 Type set to I"}}});
    WorkerHarness h;
    h.Connect("127.0.0.1", server.Port(), "bob", "secret");
    ASSERT_TRUE(h.WaitForId(Seen::kLoggedIn));
    EXPECT_TRUE(server.Mismatches().empty()) << ::testing::PrintToString(server.Mismatches());
    // FEAT is not scripted: the server answers it 502 and the login goes on without features.
    EXPECT_EQ(server.Received(), (std::vector<std::string>{"USER bob", "SYST", "TYPE I", "FEAT"}));
    auto log = h.LogLines();
    // The masked PASS line never appears, since no PASS was sent.
    EXPECT_EQ(std::find(log.begin(), log.end(), "0:PASS *******"), log.end());
}

// Replies that never end, or go on too long, give the connection up within the stated limits.
struct EndlessReplyCase {
    const char* name;
    // Runs on the server thread and blocks until its writes end.
    std::function<void(int fd)> greet;  // writes the server's side until the client goes
    const char* reason;
};

class EndlessReply : public ::testing::TestWithParam<EndlessReplyCase> {};

TEST_P(EndlessReply, GivesTheConnectionUpInTime) {
    const auto& c = GetParam();
    // A plain listener stands in for the server: the reply is written by the case itself.
    test::UniqueFd listener = test::ListenOnLoopback();
    const auto port = test::LocalPort(listener.Get());
    std::atomic<bool> done{false};
    // After writing, the thread holds the connection open until done, so only the worker's own
    // limits can end the reply.
    std::thread serverSide([&] {
        test::UniqueFd conn(::accept(listener.Get(), nullptr, nullptr));
        if (conn.Valid()) {
            c.greet(conn.Get());
        }
        while (!done) {
            std::this_thread::sleep_for(10ms);
        }
    });
    ConnectionWorkerOptions options;
    // 1.5 s to finish a reply and at most 500 lines, both reached by the cases below.
    options.reply.completeWithin = 1500ms;
    options.reply.maxLines = 500;
    WorkerHarness h(options);
    const auto start = std::chrono::steady_clock::now();
    h.Connect("127.0.0.1", port, "bob", "secret");
    bool disconnected = h.WaitForLog("Disconnected", 20s);
    // done is set before join, or the server thread would loop forever.
    done = true;
    serverSide.join();
    ASSERT_TRUE(disconnected);
    // Well above the limits, this checks the worker gave up within bounds and not at a long
    // default.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
    auto log = h.LogLines();
    EXPECT_NE(std::find(log.begin(), log.end(), std::string("2:") + c.reason), log.end())
        << ::testing::PrintToString(log);
    // Either limit also fails the greeting, which is logged as well.
    EXPECT_NE(std::find(log.begin(), log.end(), "2:Invalid server Greeting."), log.end());
    EXPECT_EQ(h.Count(Seen::kLoggedIn), 0);
}

void SendText(int fd, const std::string& text) {
    // MSG_NOSIGNAL keeps a send to a client that has gone from raising SIGPIPE; the result is
    // ignored.
    [[maybe_unused]] auto sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
}

INSTANTIATE_TEST_SUITE_P(
    Scripted, EndlessReply,
    ::testing::Values(EndlessReplyCase{"Dripping",
                                       [](int fd) {
                                           // 40 lines, 200 ms apart, take about 8 s, well past the
                                           // 1.5 s limit.
                                           for (int i = 0; i < 40; ++i) {
                                               SendText(fd, "220-still greeting\r\n");
                                               std::this_thread::sleep_for(200ms);
                                           }
                                       },
                                       "The server's reply did not end in time."},
                      EndlessReplyCase{"Flood",
                                       [](int fd) {
                                           // 5000 continuation lines exceed the 500-line limit
                                           // long before the reply could end.
                                           for (int i = 0; i < 5000; ++i) {
                                               SendText(fd, "220-more and more\r\n");
                                           }
                                       },
                                       "The server's reply is too long."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Login, IdleConnectionGetsAKeepAliveSyst) {
    auto script = LoginScript();
    script.push_back({"SYST", {"215 UNIX Type: L8"}});
    script.push_back({"SYST", {"215 UNIX Type: L8"}});
    test::ScriptedServer server(script);
    ConnectionWorkerOptions options;
    // Idle 300 ms sends a SYST, matched by the two extra steps.
    options.keepAliveIdle = 300ms;
    WorkerHarness h(options);
    h.Connect("127.0.0.1", server.Port(), "bob", "secret");
    ASSERT_TRUE(server.WaitForReceived(7, 20s));  // the login's five lines and two keep-alives
    EXPECT_EQ(server.Received().back(), "SYST");
    // The record must end with a 215 reply and hold at least three SYST lines: the login's and two
    // keep-alives.
    ASSERT_TRUE(h.WaitFor([](const auto& r) {
        return r.size() > 0 && r.back().text == "215 UNIX Type: L8" &&
               std::count_if(r.begin(), r.end(), [](const auto& x) { return x.text == "SYST"; }) >=
                   3;
    }));
    EXPECT_TRUE(server.Mismatches().empty());
}

TEST(Login, ServerClosingTheConnectionLaterDisconnects) {
    auto script = LoginScript();
    script.push_back({"FEAT", {"502 Command not implemented."}});
    // Set on the FEAT step, whose 502 is the login's last reply.
    script.back().close = true;  // the server drops the connection after the login's last reply
    test::ScriptedServer server(script);
    WorkerHarness h;
    h.Connect("127.0.0.1", server.Port(), "bob", "secret");
    ASSERT_TRUE(h.WaitForId(Seen::kLoggedIn));
    ASSERT_TRUE(server.WaitForClientGone(10s));
    // Nothing notices the closed connection until a request is sent; this one meets it and
    // disconnects.
    h.Post(request::AskFolder{});
    ASSERT_TRUE(h.WaitForLog("Disconnected", 20s));
    EXPECT_TRUE(h.Worker().WaitFinished(10s));
    EXPECT_FALSE(h.Connected());
    EXPECT_EQ(h.Count(Seen::kState), 2);  // logged in, then disconnected
}

TEST(Login, DisconnectClosesWithoutQuit) {
    test::ScriptedServer server(LoginScript());
    WorkerHarness h;
    h.Connect("127.0.0.1", server.Port(), "bob", "secret");
    ASSERT_TRUE(h.WaitForId(Seen::kLoggedIn));
    h.Post(request::Disconnect{});
    ASSERT_TRUE(h.WaitForLog("Disconnected"));
    ASSERT_TRUE(server.WaitForClientGone(10s));
    // The server received only the login commands; Disconnect just closes.
    EXPECT_EQ(server.Received().size(), 5u);  // USER, PASS, SYST, TYPE, FEAT: no QUIT
    EXPECT_TRUE(h.Worker().WaitFinished(10s));
    // Requests to an ended worker are accepted and never handled.
    EXPECT_TRUE(platform::PostToThread(h.Worker().Queue(), ConnectionRequest{request::AskFolder{}},
                                       {1, 1ms}));
}

TEST(Login, DefaultFolderIsEnteredAndReportedAfterLogin) {
    auto script = LoginScript();
    script.push_back({"CWD /pub/in here", {"250 OK"}});
    script.push_back({"PWD", {"257 \"/pub/in here\" is current"}});
    test::ScriptedServer server(script);
    WorkerHarness h;
    // The sixth argument is a folder entered after login with CWD and then reported through PWD.
    h.Connect("127.0.0.1", server.Port(), "bob", "secret", "PASSIVE", "/pub/in here");
    ASSERT_TRUE(h.WaitForId(Seen::kLoggedIn));
    EXPECT_TRUE(server.Mismatches().empty()) << ::testing::PrintToString(server.Mismatches());
    // The folder comes from the 257 reply, with its quotes removed and its blank kept.
    EXPECT_EQ(h.RemoteFolder(), "/pub/in here");
}

}  // namespace
}  // namespace kovra
