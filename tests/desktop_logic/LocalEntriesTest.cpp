/*
 * Builds real files, links and folders in temporary folders and checks what ReadLocalFolder
 * reports for each. It also covers how the read fails, how it stops at a limit, and the size text
 * and lexical parent folder helpers.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "LocalEntries.h"
#include "support/TestFiles.h"
#include "support/TestServers.h"

namespace kovra::desktop {
namespace {

namespace fs = std::filesystem;

// Sets both access and modification time to whole seconds. AT_SYMLINK_NOFOLLOW stamps a link
// itself rather than its target, which the to-folder check relies on.
void SetModified(const fs::path& path, std::int64_t seconds) {
    const timespec times[2] = {{static_cast<time_t>(seconds), 0},
                               {static_cast<time_t>(seconds), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Keys entries by name so checks do not depend on the order the folder is read in.
std::map<std::string, LocalEntry> ByName(const LocalListing& listing) {
    std::map<std::string, LocalEntry> entries;
    for (const auto& entry : listing.entries) {
        entries[entry.name] = entry;
    }
    return entries;
}

TEST(LocalEntries, ListsEveryEntryAsWhatItIs) {
    test::TempDir temp;
    const fs::path folder = temp.Path() / "shown";
    test::WriteFile(folder / "plain.txt", std::string(1025, 'x'));
    test::WriteFile(folder / ".hidden", "abc");
    test::WriteFile(folder / "sub" / "inner.txt", "inner");
    test::WriteFile(temp.Path() / "outside" / "file", "o");
    fs::create_directory_symlink(temp.Path() / "outside", folder / "to-folder");
    fs::create_symlink(folder / "gone", folder / "dangling");
    // Sparse: a size past 4 GiB without the disk space.
    {
        // Truncating to 5 GiB plus 7 bytes leaves a hole, so the size exceeds 32 bits without
        // writing any data.
        const fs::path big = folder / "big.bin";
        const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, 5LL * 1024 * 1024 * 1024 + 7), 0);
        ::close(fd);
    }
    SetModified(folder / "plain.txt", 1706745540);  // 2024-01-31 23:59:00 UTC
    SetModified(folder / "to-folder", 1000000000);

    const LocalListing listing = ReadLocalFolder(folder);
    EXPECT_EQ(listing.error, "");
    EXPECT_FALSE(listing.truncated);
    auto entries = ByName(listing);
    // Six entries: the dot file is listed, while sub/inner.txt is not, since the folder is read
    // one level deep.
    ASSERT_EQ(entries.size(), 6u);
    for (const auto& [name, entry] : entries) {
        EXPECT_EQ(entry.path, (folder / name).string());
    }

    EXPECT_FALSE(entries["plain.txt"].folder);
    EXPECT_FALSE(entries["plain.txt"].link);
    EXPECT_EQ(entries["plain.txt"].size, 1025);
    EXPECT_EQ(entries["plain.txt"].modified, 1706745540);

    EXPECT_EQ(entries[".hidden"].size, 3);
    EXPECT_TRUE(entries["sub"].folder);
    EXPECT_FALSE(entries["sub"].link);
    // A folder reports size 0 rather than a directory size.
    EXPECT_EQ(entries["sub"].size, 0);
    EXPECT_EQ(entries["big.bin"].size, 5LL * 1024 * 1024 * 1024 + 7);

    // A link is a link, never a folder, even when it leads to one; its own time is shown.
    EXPECT_TRUE(entries["to-folder"].link);
    EXPECT_FALSE(entries["to-folder"].folder);
    EXPECT_EQ(entries["to-folder"].modified, 1000000000);
    EXPECT_TRUE(entries["dangling"].link);
    EXPECT_FALSE(entries["dangling"].folder);
}

TEST(LocalEntries, RootEntriesHaveOneSlash) {
    // Paths are joined so root's children read /etc, not //etc.
    const LocalListing listing = ReadLocalFolder("/");
    ASSERT_EQ(listing.error, "");
    ASSERT_FALSE(listing.entries.empty());
    const auto etc = std::find_if(listing.entries.begin(), listing.entries.end(),
                                  [](const LocalEntry& e) { return e.name == "etc"; });
    ASSERT_NE(etc, listing.entries.end());
    EXPECT_EQ(etc->path, "/etc");
    EXPECT_TRUE(etc->folder);
}

TEST(LocalEntries, MissingFolderOrFileGivesTheSystemsMessage) {
    test::TempDir temp;
    const LocalListing missing = ReadLocalFolder(temp.Path() / "nothing-here");
    // The error text is the plain system message, and no entries come with it.
    EXPECT_EQ(missing.error, "No such file or directory");
    EXPECT_TRUE(missing.entries.empty());

    test::WriteFile(temp.Path() / "file", "x");
    const LocalListing file = ReadLocalFolder(temp.Path() / "file");
    EXPECT_EQ(file.error, "Not a directory");
    EXPECT_TRUE(file.entries.empty());
}

TEST(LocalEntries, ListingStopsAtTheLimit) {
    test::TempDir temp;
    for (int i = 0; i < 10; ++i) {
        test::WriteFile(temp.Path() / ("f" + std::to_string(i)), "");
    }
    const LocalListing limited = ReadLocalFolder(temp.Path(), 4);
    // Ten files and a limit of 4 give four entries marked truncated, without an error; a limit
    // equal to the count is not truncated.
    EXPECT_TRUE(limited.truncated);
    EXPECT_EQ(limited.entries.size(), 4u);
    EXPECT_EQ(limited.error, "");

    const LocalListing exact = ReadLocalFolder(temp.Path(), 10);
    EXPECT_FALSE(exact.truncated);
    EXPECT_EQ(exact.entries.size(), 10u);
}

TEST(LocalEntries, SizeText) {
    // Sizes up to 1024 bytes stay in b; above that the value is whole kilobytes rounded down, so
    // 2047/1024 = 1. There is no larger unit, so 5 TiB reads 5368709120 KB.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0 b"},
        {1, "1 b"},
        {1024, "1024 b"},
        {1025, "1 KB"},
        {2047, "1 KB"},
        {2048, "2 KB"},
        {2147483648LL, "2097152 KB"},
        {4294967296LL, "4194304 KB"},
        {5LL * 1024 * 1024 * 1024 * 1024, "5368709120 KB"},
    };
    for (const auto& [size, text] : cases) {
        EXPECT_EQ(LocalSizeText(size), text) << size;
    }
}

TEST(LocalEntries, ParentFolder) {
    // The parent is computed on the text: trailing slashes are ignored, . and .. are resolved, and
    // both root and /.. give /.
    const std::pair<const char*, const char*> cases[] = {
        {"/", "/"},           {"/home", "/"},          {"/home/", "/"},
        {"/home/u", "/home"}, {"/home/u///", "/home"}, {"/home/./u/../v/w", "/home/v"},
        {"/..", "/"},         {"/a b/c d", "/a b"},
    };
    for (const auto& [folder, parent] : cases) {
        EXPECT_EQ(ParentFolder(folder).string(), parent) << folder;
    }
}

}  // namespace
}  // namespace kovra::desktop
