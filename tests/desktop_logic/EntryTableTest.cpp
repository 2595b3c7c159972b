// The remote list's compact rows read back as the entries that went in, whatever they hold.

#include "EntryTable.h"

#include <gtest/gtest.h>

#include "core/ListingParser.h"

namespace kovra::desktop {
namespace {

TEST(EntryTable, RowsReadBackAsTheirEntries) {
    const char* lines[] = {
        "-rw-r--r--   1 joe  staff      1234 Jun 20 14:24 plain.txt",
        "drwxr-xr-x   2 joe  staff      4096 Jan 03  2010 a folder",
        "lrwxrwxrwx   1 root root          7 Jun  5 09:05 link -> target/x",
        "crw-rw-rw-   1 root tty      5,   0 Dec 17 10:52 tty",
        "-rw-r--r--   1 joe  staff       big Jun 20 14:24 odd size",
        "-rw-------   1 ann  users         0 Mär 20 14:24 unreadable date",
        "dr-xr-xr-x   9 -    -             0 Jan  1  1970 ..",
    };
    EntryTable table;
    std::vector<RemoteEntry> entries;
    for (const char* line : lines) {
        auto entry = ParseListingLine(line);
        ASSERT_TRUE(entry) << line;
        entries.push_back(*entry);
        table.Append(*entry);
    }
    // A hand-made entry with every field at the edge of its range.
    RemoteEntry edge;
    edge.name = std::string(300, 'n');
    edge.kind = EntryKind::kOther;
    edge.typeLetter = 'p';
    edge.size = INT64_MAX;
    edge.modified = {
        RemoteTime::Precision::kSecond, true, 9999, 12, 31, 23, 59, 59, true, true, true};
    edge.permissions = "prw-r-----+";
    edge.owner = "DOMAIN\\some user";
    edge.group = "";
    edge.linkTarget = "";
    edge.unreadSize = "1,234";
    entries.push_back(edge);
    table.Append(edge);
    // A name of another character set: its shown form is kept beside the server's bytes.
    RemoteEntry latin1 = *ParseListingLine("-rw-r--r-- 1 joe staff 5 Jun 20 14:24 caf\xe9.txt");
    latin1.shownName = "caf\u00e9.txt";
    entries.push_back(latin1);
    table.Append(latin1);

    ASSERT_EQ(table.Size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(table.Entry(i), entries[i]) << entries[i].name;
        EXPECT_EQ(table.Name(i), entries[i].name);
        EXPECT_EQ(table.ShownName(i), entries[i].ShownName());
        EXPECT_EQ(table.Owner(i), entries[i].owner);
        EXPECT_EQ(table.Group(i), entries[i].group);
        EXPECT_EQ(table.Permissions(i), entries[i].permissions);
        EXPECT_EQ(table.Kind(i), entries[i].kind);
        EXPECT_EQ(table.TypeLetter(i), entries[i].typeLetter);
    }
}

TEST(EntryTable, ReorderRenameAndClear) {
    EntryTable table;
    for (const char* name : {"a", "b", "c"}) {
        RemoteEntry entry;
        entry.name = name;
        entry.owner = std::string("owner of ") + name;
        table.Append(entry);
    }
    table.Reorder({2, 0, 1});
    EXPECT_EQ(table.Name(0), "c");
    EXPECT_EQ(table.Owner(0), "owner of c");
    EXPECT_EQ(table.Name(2), "b");
    // A name edited in place shows until the next listing; commands still send the old bytes.
    table.SetShownName(1, "renamed");
    EXPECT_EQ(table.ShownName(1), "renamed");
    EXPECT_EQ(table.Name(1), "a");
    EXPECT_EQ(table.Entry(1).ShownName(), "renamed");
    EXPECT_EQ(table.Entry(1).owner, "owner of a");
    table.SetShownName(1, "a");
    EXPECT_EQ(table.Entry(1).shownName, "");
    table.Clear();
    EXPECT_EQ(table.Size(), 0u);
    RemoteEntry again;
    again.name = "x";
    again.owner = "new";
    table.Append(again);
    EXPECT_EQ(table.Entry(0), again);
}

}  // namespace
}  // namespace kovra::desktop
