// The transfer workers over SFTP, unchanged: a request whose connection says SFTP downloads and
// uploads a tree byte for byte, as it would over FTP, over several connections too, and a stopped
// file goes on from where it stopped.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <thread>

#include "SftpFixture.h"
#include "support/TestFiles.h"
#include "support/TestRows.h"
#include "transfer/RateLimit.h"
#include "transfer/TransferHarness.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using test::SftpFixture;

// Files below root, by relative path, with their contents.
std::map<std::string, std::string> Tree(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(e.path(), root).string();
        files[relative] = e.is_directory() ? std::string("<folder>") : test::ReadFile(e.path());
    }
    return files;
}

// 0 while the file is not there yet.
std::uintmax_t Size(const fs::path& file) {
    std::error_code missing;
    const std::uintmax_t size = fs::file_size(file, missing);
    return missing ? 0 : size;
}

// Blanks (two in a row), UTF-8, a leading dash, an empty file and a file of many blocks.
void MakeTree(const fs::path& root) {
    test::WriteFile(root / "tree/a  b/c d.txt", "hello");
    test::WriteFile(root /
                        "tree/Gr\xC3\xBC\xC3\x9F"
                        "e.txt",
                    "gr\xC3\xBC\xC3\x9F"
                    "e");
    test::WriteFile(root / "tree/-dash", "dash");
    test::WriteFile(root / "tree/empty", "");
    test::WriteFile(root / "tree/deep/er/f.bin", test::RandomBytes(300000, 1));
    test::WriteFile(root / "top.bin", test::RandomBytes(1500000, 2));
}

class SftpWorkerTest : public SftpFixture {
  protected:
    // A fresh folder below the root, the account's, for one direction.
    fs::path Remote(const std::string& name) {
        const fs::path folder = Server().Root() / name;
        fs::create_directory(folder);
        return folder;
    }
    TransferRoute Route(const fs::path& remote, const std::string& local) {
        TransferRoute route;
        route.connection = Settings();
        route.remoteFolder = remote.string();
        route.localFolder = local;
        return route;
    }
    static void ExpectAllDone(test::TransferHarness& h, const StartedRequest& started) {
        EXPECT_EQ(h.Entry(started.entry).state, EntryState::kDone);
        for (const auto& flat : h.Below(started.entry)) {
            EXPECT_EQ(flat.entry.state, EntryState::kDone) << flat.entry.name;
        }
    }
    test::TempDir local_;
};

TEST_F(SftpWorkerTest, DownloadsATreeByteForByte) {
    const fs::path remote = Remote("down");
    MakeTree(remote);
    test::HandOver(Server().Root());
    test::TransferHarness h;
    auto started = h.Start(
        false, {test::SelectedRow("tree", true, 0), test::SelectedRow("top.bin", false, 1500000)},
        Route(remote, local_.Path().string()));
    ASSERT_TRUE(h.Finish(started));
    EXPECT_EQ(Tree(local_.Path()), Tree(remote)) << ::testing::PrintToString(h.Log(started));
    ExpectAllDone(h, started);
}

TEST_F(SftpWorkerTest, UploadsATreeByteForByte) {
    const fs::path remote = Remote("up");
    MakeTree(local_.Path());
    test::HandOver(Server().Root());
    test::TransferHarness h;
    auto started = h.Start(
        true,
        {test::SelectedRow("tree", true, 0, (local_.Path() / "tree").string()),
         test::SelectedRow("top.bin", false, 1500000, (local_.Path() / "top.bin").string())},
        Route(remote, ""));
    ASSERT_TRUE(h.Finish(started));
    EXPECT_EQ(Tree(remote), Tree(local_.Path())) << ::testing::PrintToString(h.Log(started));
    ExpectAllDone(h, started);
}

TEST_F(SftpWorkerTest, SeveralConnectionsShareATree) {
    const fs::path remote = Remote("many");
    for (int i = 0; i < 12; ++i) {
        test::WriteFile(remote / "tree" / ("f" + std::to_string(i)), test::RandomBytes(70000, i));
    }
    test::HandOver(Server().Root());
    test::TransferHarness h;
    TransferOptions options;
    options.connections = 3;
    auto started = h.Start(false, {test::SelectedRow("tree", true, 0)},
                           Route(remote, local_.Path().string()), options);
    ASSERT_TRUE(h.Finish(started));
    EXPECT_EQ(Tree(local_.Path()), Tree(remote));
    ExpectAllDone(h, started);
    // The walker and at least one helper logged in, each on its own connection.
    const auto log = h.Log(started);
    EXPECT_GE(std::count_if(log.begin(), log.end(),
                            [](const std::string& line) {
                                return line.find("Logged in with password") != line.npos;
                            }),
              2)
        << ::testing::PrintToString(log);
}

// A file stopped half-way goes on from the bytes already there, in either direction.
TEST_F(SftpWorkerTest, AStoppedFileGoesOnWhereItStopped) {
    const std::string data = test::RandomBytes(6 << 20, 3);
    for (const bool upload : {false, true}) {
        SCOPED_TRACE(upload ? "upload" : "download");
        const fs::path remote = Remote(upload ? "resume-up" : "resume-down");
        test::TempDir local;
        const fs::path source = (upload ? local.Path() : remote) / "big.bin";
        test::WriteFile(source, data);
        test::HandOver(Server().Root());
        const fs::path growing = upload ? remote / "big.bin" : local.Path() / "big.bin.part";
        const auto row = test::SelectedRow("big.bin", false, data.size(),
                                           upload ? source.string() : std::string());
        const TransferRoute route = Route(remote, upload ? "" : local.Path().string());

        // 2 MiB a second: the stop comes while the file is on its way.
        TransferOptions slow;
        slow.limits = std::make_shared<SpeedLimits>();
        slow.limits->download.Set(2 << 20);
        slow.limits->upload.Set(2 << 20);
        test::TransferHarness h;
        auto first = h.Start(upload, {row}, route, slow);
        for (int i = 0; i < 200 && Size(growing) < (1u << 20); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        h.OnQueue([&](TransferQueue& q) { q.StopTransfer(first.entry); });
        ASSERT_TRUE(h.Finish(first, std::chrono::seconds(30)));
        const std::uintmax_t kept = fs::file_size(growing);
        ASSERT_GE(kept, 1u << 20);
        ASSERT_LT(kept, data.size());

        TransferOptions resuming;
        resuming.existing = ExistingFiles::kResume;
        auto second = h.Start(upload, {row}, route, resuming);
        ASSERT_TRUE(h.Finish(second));
        const auto log = h.Log(second);
        const std::string from = "from byte " + std::to_string(kept);
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& line) {
            return line.find(from) != line.npos;
        })) << ::testing::PrintToString(log);
        const fs::path result = upload ? remote / "big.bin" : local.Path() / "big.bin";
        EXPECT_TRUE(test::ReadFile(result) == data) << "not byte-identical";
    }
}

}  // namespace
}  // namespace kovra
