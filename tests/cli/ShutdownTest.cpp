// Closing a front end while its workers are busy: a listing that never ends, a download and an
// upload against a slow server. Every worker must have ended when the front end is gone, within
// the bounded wait, and nothing may run on after the windows and the dispatcher are destroyed.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "CliSession.h"
#include "support/HostileServer.h"
#include "support/TestFiles.h"
#include "support/TestRows.h"
#include "support/TestServers.h"
#include "transfer/TransferRequests.h"

namespace kovra::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

template <typename Done>
bool WaitUntil(const Done& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

TEST(Shutdown, ClosingTheFrontEndEndsEveryWorkerInTime) {
    constexpr std::int64_t kSize = 8 << 20;
    // 256 KiB a second keeps both transfers running for half a minute.
    auto slow = test::StartPyFtpd({"--throttle", "262144"});
    test::TempDir local;
    test::WriteFile(slow->Root() / "down.bin", test::RandomBytes(kSize, 3));
    test::WriteFile(local.Path() / "up.bin", test::RandomBytes(kSize, 4));
    test::HostileTree tree;
    tree.SetHome("/up");
    test::HostileBehaviour endless;
    endless.endlessListing = true;
    endless.endlessNameLength = 64;
    test::HostileServer lister(tree, endless);

    TransferRoute request;
    request.connection.user = slow->User();
    request.connection.password = Password(slow->Password());
    request.connection.host = slow->Host();
    request.connection.port = static_cast<std::uint16_t>(slow->Port());
    request.connection.mode = DataModeFromText("PASSIVE");
    request.connection.transfer = TransferModeFromText("I");
    request.localFolder = local.Path().string();
    request.remoteFolder = "/";

    std::shared_ptr<ConnectionWorker> connection;
    StartedRequest download;
    StartedRequest upload;
    std::ostringstream log;
    std::chrono::steady_clock::duration closing{};
    {
        std::optional<CliSession> front;
        CliSession& session = front.emplace(false, log);
        ConnectionSettings settings;
        settings.host = "127.0.0.1";
        settings.port = static_cast<std::uint16_t>(lister.Port());
        settings.user = "tester";
        settings.password = Password("secret");
        ASSERT_TRUE(session.Connect(settings)) << session.FailureText();
        connection = session.Worker();
        ASSERT_TRUE(connection->Post(request::ListFolder{}));
        session.Ui().RunSync([&] {
            download = StartDownload(session.Queue(), session.WindowTargets(), session.MainWindow(),
                                     {test::SelectedRow("down.bin", false, kSize)}, request);
            upload = StartUpload(
                session.Queue(), session.WindowTargets(), session.MainWindow(),
                {test::SelectedRow("up.bin", false, kSize, (local.Path() / "up.bin").string())},
                request);
        });
        ASSERT_TRUE(download.worker && upload.worker);
        session.Adopt(download.worker);
        session.Adopt(upload.worker);
        // All three are under way: listing lines arrive and both requests have moved bytes.
        auto moved = [&](EntryId request) {
            std::int64_t bytes = 0;
            session.Ui().RunSync([&] {
                if (const QueueEntry* e = session.Queue().Find(request)) {
                    bytes = e->progress;
                }
            });
            return bytes > 0;
        };
        ASSERT_TRUE(WaitUntil([&] { return session.HasEntries(); }, 20s));
        ASSERT_TRUE(WaitUntil([&] { return moved(download.entry) && moved(upload.entry); }, 20s));
        ASSERT_TRUE(connection->Running());
        ASSERT_TRUE(download.worker->Running());
        ASSERT_TRUE(upload.worker->Running());
        const auto start = std::chrono::steady_clock::now();
        front.reset();  // the session goes, with its windows and its dispatcher
        closing = std::chrono::steady_clock::now() - start;
    }
    EXPECT_TRUE(connection->WaitFinished(0ms));
    EXPECT_TRUE(download.worker->WaitFinished(0ms));
    EXPECT_TRUE(upload.worker->WaitFinished(0ms));
    EXPECT_FALSE(connection->Running() || download.worker->Running() || upload.worker->Running());
    EXPECT_EQ(log.str().find("did not end in time"), std::string::npos) << log.str();
    // Far inside the session's own bound: every worker was asked at once, not one by one.
    EXPECT_LT(closing, 30s);
}

}  // namespace
}  // namespace kovra::cli
