// Folders over SFTP: a listing with names that trip up text listings, typed from the server's
// attributes, and the folder operations checked on the disk the server serves.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <map>

#include "SftpFixture.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using test::SftpFixture;

// Gives each test its own folder under the served root, so the tests' files never meet.
class SftpFolderTest : public SftpFixture {
  protected:
    // A fresh folder below the root for one test, the account's to change.
    fs::path Folder(const std::string& name) {
        const fs::path folder = Server().Root() / name;
        // An existing folder is left as it is, so a repeated name reuses it.
        fs::create_directory(folder);
        struct stat root {};
        ::stat(Server().Root().c_str(), &root);
        // The new folder takes the owner and group of the served root, so the login account can
        // change it.
        EXPECT_EQ(::chown(folder.c_str(), root.st_uid, root.st_gid), 0);
        return folder;
    }
};

TEST_F(SftpFolderTest, ListsOddNamesAndLinksAsTyped) {
    const fs::path folder = Folder("odd");
    // Leading and trailing blanks and an arrow inside a name would be cut or split by a text
    // listing; these must come back whole.
    const std::vector<std::string> files = {" leading blank", "trailing blank ", "a -> b",
                                            "na\xC3\xAFve \xE2\x82\xAC.txt"};
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Sizes 100, 101, 102 and 103 tie each listed entry to its own file, checked below.
        WriteWhole(folder / files[i], std::string(100 + i, 'x'));
        // Mode 0640 is what the listing must show as "-rw-r-----".
        fs::permissions(folder / files[i], fs::perms(0640));
    }
    fs::create_directory(folder / "sub");
    fs::permissions(folder / "sub", fs::perms(0755));
    // The relative target "sub" is what linkTarget must report, not a resolved path.
    fs::create_symlink("sub", folder / "link");
    // 2021-03-04 05:06:07 UTC
    const utimbuf times{1614834367, 1614834367};
    // Only the first file gets a known time, so only its time is checked below.
    ASSERT_EQ(::utime((folder / files[0]).c_str(), &times), 0);

    auto session = LoggedIn();
    ASSERT_TRUE(session->ChangeFolder("odd").ok);
    EXPECT_EQ(session->CurrentFolder(), std::optional<std::string>(folder.string()));
    std::map<std::string, RemoteEntry> listed;
    bool started = false;
    bool ended = false;
    ListingCallbacks callbacks;
    callbacks.started = [&] { started = true; };
    callbacks.entry = [&](RemoteEntry entry) {
        // emplace fails on a repeated name, so a name listed twice fails the test.
        EXPECT_TRUE(listed.emplace(entry.name, entry).second) << entry.name;
    };
    callbacks.ended = [&] { ended = true; };
    callbacks.stop = [] { return false; };
    const ListingOutcome outcome = session->List(callbacks);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_TRUE(started && ended);
    // Four files plus "sub" and "link" make six.
    EXPECT_EQ(listed.size(), files.size() + 2);  // no "." or ".."
    for (std::size_t i = 0; i < files.size(); ++i) {
        ASSERT_TRUE(listed.contains(files[i])) << files[i];
        const RemoteEntry& entry = listed[files[i]];
        EXPECT_EQ(entry.kind, EntryKind::kFile);
        EXPECT_EQ(entry.size, std::optional<std::int64_t>(100 + i));
        EXPECT_EQ(entry.permissions, "-rw-r-----");
        EXPECT_EQ(entry.owner, "root");
        EXPECT_EQ(entry.group, "root");
    }
    const RemoteTime& time = listed[files[0]].modified;
    // Both flags must be set, because the time is checked field by field in UTC.
    EXPECT_TRUE(time.utc && time.yearKnown);
    EXPECT_EQ(
        std::vector<int>({time.year, time.month, time.day, time.hour, time.minute, time.second}),
        std::vector<int>({2021, 3, 4, 5, 6, 7}));
    EXPECT_EQ(listed["sub"].kind, EntryKind::kFolder);
    EXPECT_EQ(listed["sub"].permissions, "drwxr-xr-x");
    EXPECT_EQ(listed["link"].kind, EntryKind::kLink);
    EXPECT_EQ(listed["link"].linkTarget, "sub");
    EXPECT_NE(LogText().find("Listing " + folder.string()), std::string::npos) << LogText();

    // A walk's listing of the same folder, by path from elsewhere.
    ASSERT_TRUE(session->ChangeFolder("..").ok);
    EXPECT_EQ(session->CurrentFolder(), std::optional<std::string>(Server().Root().string()));
    const FolderEntries walked = session->ListFolder(
        "odd", [] { return false; }, WalkListing::kFacts);
    ASSERT_TRUE(walked.outcome.ok) << walked.outcome.error;
    std::map<std::string, RemoteEntry> again;
    for (const RemoteEntry& entry : walked.entries) {
        again.emplace(entry.name, entry);
    }
    // Compares every field of every entry, not only the names.
    EXPECT_EQ(again, listed);
}

TEST_F(SftpFolderTest, MakesRenamesChmodsAndDeletes) {
    const fs::path folder = Folder("ops");
    auto session = LoggedIn();
    ASSERT_TRUE(session->ChangeFolder("ops").ok);

    EXPECT_TRUE(session->MakeFolder("made").ok);
    EXPECT_TRUE(fs::is_directory(folder / "made"));
    // A second make of the same name must fail.
    EXPECT_FALSE(session->MakeFolder("made").ok);  // it is there already

    bool accepted = false;
    // Rename sets accepted on success and clears it when the server refuses, as the missing name
    // shows below.
    EXPECT_TRUE(session->Rename("made", "renamed", accepted).ok);
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(fs::is_directory(folder / "renamed"));
    EXPECT_FALSE(fs::exists(folder / "made"));
    const SessionReply missing = session->Rename("nothing here", "x", accepted);
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(accepted);
    EXPECT_NE(missing.error.find("No such file"), std::string::npos) << missing.error;

    EXPECT_TRUE(session->SetPermissions("renamed", "750").ok);
    struct stat info {};
    ASSERT_EQ(::stat((folder / "renamed").c_str(), &info), 0);
    // Masking with 07777 drops the file type bits, so only the permission bits set from "750" are
    // compared.
    EXPECT_EQ(info.st_mode & 07777, 0750u);
    // "9x" is not an octal mode and must be refused.
    EXPECT_FALSE(session->SetPermissions("renamed", "9x").ok);

    WriteWhole(folder / "renamed" / "file", "x");
    // A file is not a folder, so changing into it must fail.
    EXPECT_FALSE(session->ChangeFolder("renamed/file").ok);
    // The folder before its file fails (not empty); the file and then the folder go.
    const std::vector<SessionReply> removed = session->Remove(
        {{"renamed", true}, {folder.string() + "/renamed/file", false}, {"renamed", true}},
        [] { return false; });
    // One reply per item, in order: the folder fails while its file is still there, the file goes
    // by its absolute path, then the empty folder goes.
    ASSERT_EQ(removed.size(), 3u);
    EXPECT_FALSE(removed[0].ok);
    EXPECT_TRUE(removed[1].ok);
    EXPECT_TRUE(removed[2].ok);
    int asked = 0;
    const auto stopped =
        session->Remove({{"a", false}, {"b", false}}, [&asked] { return ++asked > 1; });
    EXPECT_EQ(stopped.size(), 1u);  // the stop is seen before the second item
    EXPECT_FALSE(fs::exists(folder / "renamed"));
    EXPECT_FALSE(session->ChangeFolder("renamed").ok);
    // Failed changes of folder leave the current folder where it was.
    EXPECT_EQ(session->CurrentFolder(), std::optional<std::string>(folder.string()));
    EXPECT_TRUE(session->Connected());
    EXPECT_FALSE(session->Lost());
}

}  // namespace
}  // namespace kovra
