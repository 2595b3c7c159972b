// Stopping transfers: ABOR, the partial file kept, the request keeping its arrow, the worker
// ending even when the server answers ABOR late or never; and the queue's Clear rules meanwhile.

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <thread>

#include "TransferHarness.h"
#include "logic/QueueImages.h"
#include "platform/Tcp.h"
#include "support/TestFiles.h"
#include "support/TestRows.h"
#include "support/TestServers.h"

namespace kovra {
namespace {

using namespace desktop::queue_images;  // the queue view's pictures of entry states

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ScriptStep;
using test::TransferHarness;

// Eight MiB at the server's 256 KiB a second would take 32 s, so the stop always comes while the
// data is still moving.
constexpr std::int64_t kFileSize = 8 << 20;

// The first parameter is the direction (true for upload) and the second is the data connection
// mode as text.
class StopRealTransfer : public ::testing::TestWithParam<std::tuple<bool, const char*>> {};

TEST_P(StopRealTransfer, AborsKeepsThePartialFileAndTheArrow) {
    const bool upload = std::get<0>(GetParam());
    const std::string mode = std::get<1>(GetParam());
    // A server that moves 256 KiB a second keeps the transfer running long enough to stop it.
    auto server = test::StartPyFtpd({"--throttle", "262144"});
    test::TempDir local;
    const fs::path source = upload ? local.Path() / "big.bin" : server->Root() / "big.bin";
    std::ofstream(source, std::ios::binary) << test::RandomBytes(kFileSize, 7);
    TransferRoute r;
    r.connection.user = server->User();
    r.connection.password = Password(server->Password());
    r.connection.host = server->Host();
    r.connection.port = static_cast<std::uint16_t>(server->Port());
    // Downloads land in the "in" subfolder, which is made on the next line before any request
    // starts; uploads read from the local folder itself.
    r.localFolder = local.Path().string() + (upload ? "" : "/in");
    fs::create_directory(local.Path() / "in");
    r.remoteFolder = "/";
    r.connection.mode = DataModeFromText(mode);
    r.connection.transfer = TransferModeFromText("I");
    TransferHarness h;
    auto started =
        h.Start(upload, {test::SelectedRow("big.bin", false, kFileSize, source.string())}, r);
    // Stopping only after some bytes have moved is what lets the partial copy be checked as
    // non-empty further down.
    ASSERT_TRUE(h.WaitForProgress(started.entry));

    // Clear All runs while the worker is busy: the running request must survive it, and its menu
    // must still offer Stop.
    h.OnQueue([&](TransferQueue& q) {
        q.ClearAll();  // a running request stays
        EXPECT_NE(q.Find(started.entry), nullptr);
        EXPECT_TRUE(q.MenuFor(started.entry).stopTransfer);
        q.StopTransfer(started.entry);
    });
    // The 30 s wait is shorter than the 32 s the throttled server needs for the whole file, so the
    // worker must end because of the stop.
    ASSERT_TRUE(h.Finish(started, 30s));
    auto log = h.Log(started);
    EXPECT_NE(std::find(log.begin(), log.end(), "ABOR"), log.end())
        << ::testing::PrintToString(log);
    // After the stop the request keeps its direction arrow rather than a failed or done picture.
    EXPECT_EQ(ImagesOf(h.Entry(started.entry)).state, upload ? kImageUploading : kImageDownloading);
    // A stopped download keeps what arrived under the partial name, and the name stays free.
    const fs::path copy =
        upload ? server->Root() / "big.bin" : local.Path() / "in" / "big.bin.part";
    if (!upload) {
        EXPECT_FALSE(fs::exists(local.Path() / "in" / "big.bin"));
        EXPECT_NE(std::find(log.begin(), log.end(),
                            "The incomplete download of " + (local.Path() / "in/big.bin").string() +
                                " stays in " + copy.string()),
                  log.end())
            << ::testing::PrintToString(log);
    }
    // The stopped copy must hold some bytes but fewer than the full 8 MiB.
    ASSERT_TRUE(fs::exists(copy));
    EXPECT_GT(fs::file_size(copy), 0u);
    EXPECT_LT(fs::file_size(copy), static_cast<std::uintmax_t>(kFileSize));

    // Once the worker has ended, the same request can be cleared, and Clear All now removes it.
    h.OnQueue([&](TransferQueue& q) {
        EXPECT_TRUE(q.MenuFor(started.entry).clear);
        q.ClearAll();
        EXPECT_EQ(q.Find(started.entry), nullptr);
    });
}

// Four cases, upload and download in passive and active mode, named for example "Upload_PASSIVE".
INSTANTIATE_TEST_SUITE_P(Modes, StopRealTransfer,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Values("PASSIVE", "ACTIVE")),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "Upload_" : "Download_") +
                                    std::get<1>(info.param);
                         });

// Servers that answer ABOR only after the data connection closed, or with a stray 150 and no
// final reply at all, must not hold the worker.
class AbortReplies : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(AbortReplies, NeverHangTheWorker) {
    // Port 0 lets the system pick a free port; the PASV reply below splits it into its high and
    // low bytes, e.g. 50000 becomes 195,80.
    platform::TcpListener data;
    data.Listen("127.0.0.1", 0);
    const int port = data.Port();
    // It is declared outside the script so the data connection stays open after the RETR step's
    // callback returns.
    std::unique_ptr<platform::TcpClient> held;  // the server side of the data connection
    std::vector<ScriptStep> script = {
        {"", {"220 ready"}},
        {"USER bob", {"331 Password required"}},
        {"PASS secret", {"230 Logged in"}},
        {"SYST", {"215 UNIX Type: L8"}},
        {"TYPE I", {"200 Type set to I"}},
        {"PASV",
         {"227 Entering Passive Mode (127,0,0,1," + std::to_string(port / 256) + "," +
          std::to_string(port % 256) + ")"}},
        {"RETR /f.bin",
         {"150 Opening data connection"},
         0ms,
         false,
         [&] {
             held = data.Accept(10s);
             if (held) {
                 std::string chunk(64 * 1024, 'x');
                 // Only 64 KiB of the 1 MiB listed size ever arrive, so the download cannot finish
                 // by itself and has to be stopped.
                 held->WriteAll(chunk.data(), chunk.size());  // then stays open and silent
             }
         }},
        {"ABOR", GetParam()},
    };
    test::ScriptedServer server(script);
    test::TempDir local;
    TransferRoute r;
    r.connection.user = "bob";
    r.connection.password = Password("secret");
    r.connection.host = "127.0.0.1";
    r.connection.port = static_cast<std::uint16_t>(server.Port());
    r.localFolder = local.Path().string();
    r.remoteFolder = "/";
    r.connection.mode = DataModeFromText("PASSIVE");
    r.connection.transfer = TransferModeFromText("I");
    TransferOptions options;
    // One second bounds the wait for ABOR's final reply, so the cases with a stray reply or no
    // reply end well inside the 20 s Finish wait.
    options.abortReplyWait = 1s;
    TransferHarness h;
    auto started = h.Start(false, {test::SelectedRow("f.bin", false, 1 << 20)}, r, options);
    ASSERT_TRUE(h.WaitForProgress(started.entry));
    h.OnQueue([&](TransferQueue& q) { q.StopAll(); });
    ASSERT_TRUE(h.Finish(started, 20s));
    EXPECT_TRUE(server.Mismatches().empty()) << ::testing::PrintToString(server.Mismatches());
    // The script must have been followed exactly, with ABOR as the last command the server
    // received.
    EXPECT_EQ(server.Received().back(), "ABOR");
    // The partial file holds exactly the 64 KiB the server sent, and no file exists under the
    // final name.
    EXPECT_EQ(fs::file_size(local.Path() / "f.bin.part"), 64u * 1024u);
    EXPECT_FALSE(fs::exists(local.Path() / "f.bin"));
}

// Three servers: a 426 followed by a 226, a lone stray 150, and no reply to ABOR at all.
INSTANTIATE_TEST_SUITE_P(Servers, AbortReplies,
                         ::testing::Values(std::vector<std::string>{"426 Aborted.", "226 ABOR ok"},
                                           std::vector<std::string>{"150 stray"},
                                           std::vector<std::string>{}));

}  // namespace
}  // namespace kovra
