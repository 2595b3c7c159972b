// The FTP session's files opened at an offset, against a scripted server that checks every
// command: REST before RETR or STOR, APPE for appending, and a refused REST that opens nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptedSupport.h"
#include "core/FtpSession.h"
#include "support/TestServers.h"

namespace kovra {
namespace {

using namespace std::chrono_literals;
using namespace test::scripted;

// A session logged in to the scripted server as its Login() script expects, its PWD answered.
struct ScriptedSession {
    // Connects, logs in and asks for the current folder, in the order the scripted Login() steps
    // expect; any other order shows up as mismatches on the server. Keep() may log during this
    // construction, so log is declared before session: members are built in declaration order.
    explicit ScriptedSession(std::uint16_t port) : session(Settings(port), {}, Keep()) {
        session.Connect(10s);
        login = session.LogIn();
        folder = session.CurrentFolder();
    }
    static ConnectionSettings Settings(std::uint16_t port) {
        ConnectionSettings settings;
        settings.host = "127.0.0.1";
        settings.port = port;
        settings.user = "bob";
        settings.password = Password("secret");
        return settings;
    }
    // The callback holds this, so log lines land in this object's own log; the object has to stay
    // where it was built while the session lives.
    ControlConnection::LogFn Keep() {
        return [this](const std::string& text, LogColour) { log.push_back(text); };
    }
    std::vector<std::string> log;
    FtpSession session;
    LoginResult login;
    std::optional<std::string> folder;
};

// Reads 64 bytes at a time until Read gives no value or zero bytes. Both simply end the loop, so
// here a failed read looks like a short file; callers check EndedWhole() and Error() to tell them
// apart.
std::string ReadAll(RemoteFile& file) {
    std::string bytes;
    char block[64];
    for (;;) {
        auto got = file.Read(block, sizeof block, 5000ms);
        if (!got || *got == 0) {
            return bytes;
        }
        bytes.append(block, *got);
    }
}

// REST 100 must be answered 350 before RETR goes out. The data side sends its row followed by
// CRLF, so the bytes read are "tail\r\n", and Finish() then takes the 226.
TEST(FtpSessionFiles, ADownloadAtAnOffsetAsksRestFirst) {
    DataSide data;
    auto script = Login();
    Append(script, {{"PASV", {data.Pasv()}},
                    {"REST 100", {"350 Restarting at 100."}},
                    {"RETR /pub/f.bin",
                     {"150 Here it comes"},
                     0ms,
                     false,
                     data.Send({"tail"}),
                     {"226 Done"}}});
    test::ScriptedServer server(script);
    ScriptedSession s(server.Port());
    ASSERT_TRUE(s.login.Ok()) << s.login.failure;
    std::string error;
    auto file = s.session.OpenDownload("/pub/f.bin", 100, error);
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(ReadAll(*file), "tail\r\n");
    EXPECT_TRUE(file->EndedWhole(-1)) << file->Error();
    EXPECT_TRUE(file->Finish());
    EXPECT_TRUE(server.Mismatches().empty()) << ::testing::PrintToString(server.Mismatches());
}

// A 502 to REST makes OpenDownload return nothing, with an error that names both the path and the
// offset.
TEST(FtpSessionFiles, ARefusedRestOpensNothingAndSaysWhy) {
    DataSide data;
    auto script = Login();
    Append(script, {{"PASV", {data.Pasv()}}, {"REST 100", {"502 Not implemented."}}});
    test::ScriptedServer server(script);
    ScriptedSession s(server.Port());
    ASSERT_TRUE(s.login.Ok()) << s.login.failure;
    std::string error;
    EXPECT_FALSE(s.session.OpenDownload("/pub/f.bin", 100, error));
    EXPECT_EQ(error, "/pub/f.bin: the server cannot start the file at byte 100");
    EXPECT_TRUE(server.Mismatches().empty()) << ::testing::PrintToString(server.Mismatches());
    // No RETR went out.
    EXPECT_EQ(server.Received().back(), "REST 100");
}

TEST(FtpSessionFiles, UploadsStoreFromTheStartOrAppend) {
    struct Case {
        std::int64_t offset;
        bool append;
        std::vector<std::string> commands;  // after PASV
    };
    const Case cases[] = {
        {0, false, {"STOR /up/f.bin"}},
        {0, true, {"APPE /up/f.bin"}},
        {42, false, {"REST 42", "STOR /up/f.bin"}},
    };
    for (const Case& c : cases) {
        DataSide data;
        auto script = Login();
        script.push_back({"PASV", {data.Pasv()}});
        // Every command but the last is a REST, answered 350. For offset 42 the script runs PASV,
        // REST 42 (350), then STOR (150, then 226); the two offset-0 cases have no REST step at
        // all.
        for (std::size_t i = 0; i + 1 < c.commands.size(); ++i) {
            script.push_back({c.commands[i], {"350 Restarting."}});
        }
        script.push_back(
            {c.commands.back(), {"150 Send it"}, 0ms, false, data.Send({}), {"226 Stored"}});
        test::ScriptedServer server(script);
        ScriptedSession s(server.Port());
        ASSERT_TRUE(s.login.Ok()) << s.login.failure;
        std::string error;
        auto file = s.session.OpenUpload("/up/f.bin", c.offset, c.append, error);
        ASSERT_TRUE(file) << error;
        // The data side sends nothing before the 226, so Finish() succeeding shows that the
        // session read that final reply.
        EXPECT_TRUE(file->Finish()) << c.commands.back();
        EXPECT_TRUE(server.Mismatches().empty())
            << c.commands.back() << ::testing::PrintToString(server.Mismatches());
    }
}

}  // namespace
}  // namespace kovra
