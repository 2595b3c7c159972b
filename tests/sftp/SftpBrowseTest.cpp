// The connection worker over SFTP, unchanged: it logs in, enters the start folder and lists it,
// and deletes a tree by walking it, removing a link without following it.

#include <gtest/gtest.h>

#include "SftpFixture.h"
#include "core/WorkerHarness.h"
#include "support/TestFiles.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using test::Seen;
using test::SftpFixture;

// Uses the fixture's server root and connection settings unchanged.
class SftpBrowseTest : public SftpFixture {};

TEST_F(SftpBrowseTest, ListsTheStartFolderAndDeletesATree) {
    const fs::path folder = Server().Root() / "browse";
    // The space in "a b" checks that names with blanks are handled in both listing and deletion.
    test::WriteFile(folder / "tree/a b/c.txt", "c");
    // 70000 bytes make a file larger than a trivial one inside the tree.
    test::WriteFile(folder / "tree/deep/er/d.bin", test::RandomBytes(70000, 3));
    test::WriteFile(folder / "kept/k.txt", "k");
    // The link target is relative to tree/deep, so "../../kept" resolves to the kept folder next
    // to tree.
    fs::create_directory_symlink("../../kept", folder / "tree/deep/to-kept");
    test::HandOver(Server().Root());

    ConnectionSettings settings = Settings();
    settings.startFolder = folder.string();
    test::WorkerHarness h;
    h.Connect(settings);
    ASSERT_TRUE(h.WaitForId(Seen::kLoggedIn));
    // Waits until the listing of the start folder reports done, because it follows the login on
    // its own.
    ASSERT_TRUE(h.WaitFor([](const auto& received) {
        return std::any_of(received.begin(), received.end(), [](const test::Received& r) {
            return r.id == Seen::kDone && r.outcome->operation == Operation::kList;
        });
    }));
    EXPECT_EQ(h.RemoteFolder(), folder.string());
    const std::vector<OperationOutcome> listed = h.Outcomes(Operation::kList);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_TRUE(listed[0].ok) << listed[0].error;
    std::optional<RemoteEntry> tree;
    // Picks the listing line named "tree" to get the entry the delete request needs.
    for (const test::Received& r : h.All()) {
        if (r.id == Seen::kListLine && r.text == "tree") {
            tree = r.entry;
        }
    }
    ASSERT_TRUE(tree.has_value());
    ASSERT_EQ(tree->kind, EntryKind::kFolder);

    h.Post(request::Delete{{*tree}});
    ASSERT_TRUE(h.WaitFor([](const auto& received) {
        return std::any_of(received.begin(), received.end(), [](const test::Received& r) {
            return r.id == Seen::kDone && r.outcome->operation == Operation::kDelete;
        });
    }));
    const OperationOutcome deleted = h.Outcomes(Operation::kDelete).front();
    EXPECT_TRUE(deleted.ok) << deleted.error;
    // No entry was left behind, including the link, which is removed rather than followed.
    EXPECT_TRUE(deleted.notRemoved.empty());
    EXPECT_FALSE(fs::exists(folder / "tree"));
    EXPECT_EQ(test::ReadFile(folder / "kept/k.txt"), "k");  // behind the link, untouched
    h.Stop();
}

}  // namespace
}  // namespace kovra
