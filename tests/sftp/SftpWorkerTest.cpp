// The transfer workers over SFTP, unchanged: a request whose connection says SFTP downloads and
// uploads a tree byte for byte, as it would over FTP.

#include <gtest/gtest.h>

#include <map>

#include "SftpFixture.h"
#include "support/TestFiles.h"
#include "support/TestRows.h"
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

}  // namespace
}  // namespace kovra
