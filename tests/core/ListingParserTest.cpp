#include "common/SizeText.h"
#include "core/ListingParser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace kovra {
namespace {

using namespace std::string_literals;

// A line that gives a row, and every part of the row it must give.
struct RowCase {
    const char* what;  // where the line comes from and what it shows
    std::string line;
    std::string name;
    char kind;
    ListingImage image;
    std::string size;  // the Size column
    std::string user;
    std::string group;
    std::string modified;
    std::string attribs;
    std::string byteCount;  // the hidden column
    std::optional<std::int64_t> bytes;
};

constexpr auto kFile = ListingImage::kFile;
constexpr auto kFolder = ListingImage::kFolder;
constexpr auto kParent = ListingImage::kParent;

// Lines copied byte for byte from LIST answers of the test servers over a folder holding these
// names (vsftpd 3.0 shows numeric owners, pyftpdlib 1.5 names; both end lines with CR LF).
const std::vector<RowCase> kServerLines = {
    {"vsftpd: leading blank in the name",
     "-rw-r--r--    1 0        0               3 Dec 16 09:42  leading blank.txt\r\n",
     " leading blank.txt", '-', kFile, "3 b", "0", "0", "Dec 16 09:42", "-rw-r--r--", "3", 3},
    {"vsftpd: trailing blank in the name",
     "-rw-r--r--    1 0        0               3 Dec 16 09:42 trailing blank.txt \r\n",
     "trailing blank.txt ", '-', kFile, "3 b", "0", "0", "Dec 16 09:42", "-rw-r--r--", "3", 3},
    {"vsftpd: leading dash",
     "-rw-r--r--    1 0        0               3 Dec 16 09:42 -leading-dash.txt\r\n",
     "-leading-dash.txt", '-', kFile, "3 b", "0", "0", "Dec 16 09:42", "-rw-r--r--", "3", 3},
    {"vsftpd: comma", "-rw-r--r--    1 0        0               3 Dec 16 09:42 a,b.txt\r\n",
     "a,b.txt", '-', kFile, "3 b", "0", "0", "Dec 16 09:42", "-rw-r--r--", "3", 3},
    {"vsftpd: 1024 bytes", "-rw-r--r--    1 0        0            1024 Dec 16 09:42 b1024.bin\r\n",
     "b1024.bin", '-', kFile, "1024 b", "0", "0", "Dec 16 09:42", "-rw-r--r--", "1024", 1024},
    {"vsftpd: 1025 bytes", "-rw-r--r--    1 0        0            1025 Dec 16 09:42 kb1025.bin\r\n",
     "kb1025.bin", '-', kFile, "1 KB", "0", "0", "Dec 16 09:42", "-rw-r--r--", "1025", 1025},
    {"vsftpd: 5 GiB", "-rw-r--r--    1 0        0        5368709120 Dec 16 09:42 big.iso\r\n",
     "big.iso", '-', kFile, "5242880 KB", "0", "0", "Dec 16 09:42", "-rw-r--r--", "5368709120",
     5368709120},
    {"vsftpd: empty file", "-rw-r--r--    1 0        0               0 Dec 16 09:42 empty.txt\r\n",
     "empty.txt", '-', kFile, "0 b", "0", "0", "Dec 16 09:42", "-rw-r--r--", "0", 0},
    {"vsftpd: link", "lrwxrwxrwx    1 0        0               8 Dec 16 09:42 bin -> /usr/bin\r\n",
     "bin", 'l', kFile, "8 b", "0", "0", "Dec 16 09:42", "lrwxrwxrwx", "8", 8},
    {"vsftpd: link with two blanks in name and target",
     "lrwxrwxrwx    1 0        0              15 Dec 16 09:42 link with  blanks -> two  "
     "blanks.txt\r\n",
     "link with  blanks", 'l', kFile, "15 b", "0", "0", "Dec 16 09:42", "lrwxrwxrwx", "15", 15},
    {"vsftpd: folder", "drwxr-xr-x    2 0        0            4096 Dec 16 09:42 docs\r\n", "docs",
     'd', kFolder, "", "0", "0", "Dec 16 09:42", "drwxr-xr-x", "4096", 4096},
    {"vsftpd: folder with two blanks",
     "drwxr-xr-x    2 0        0            4096 Dec 16 09:42 folder with  two blanks\r\n",
     "folder with  two blanks", 'd', kFolder, "", "0", "0", "Dec 16 09:42", "drwxr-xr-x", "4096",
     4096},
    {"vsftpd: year instead of time",
     "-rw-r--r--    1 0        0               0 Jan 03  2010 old.txt\r\n", "old.txt", '-', kFile,
     "0 b", "0", "0", "Jan 03 2010", "-rw-r--r--", "0", 0},
    {"vsftpd: double quotes",
     "-rw-r--r--    1 0        0               3 Dec 16 09:42 say \"hi\".txt\r\n", "say \"hi\".txt",
     '-', kFile, "3 b", "0", "0", "Dec 16 09:42", "-rw-r--r--", "3", 3},
    {"vsftpd: two blanks",
     "-rw-r--r--    1 0        0               3 Dec 16 09:42 two  blanks.txt\r\n",
     "two  blanks.txt", '-', kFile, "3 b", "0", "0", "Dec 16 09:42", "-rw-r--r--", "3", 3},
    {"vsftpd: UTF-8",
     "-rw-r--r--    1 0        0               3 Dec 16 09:42 ünïcødé 日本.txt\r\n",
     "ünïcødé 日本.txt", '-', kFile, "3 b", "0", "0", "Dec 16 09:42", "-rw-r--r--", "3", 3},

    {"pyftpdlib: leading blank",
     "-rw-r--r--   1 root     root            3 Dec 16 09:42  leading blank.txt\r\n",
     " leading blank.txt", '-', kFile, "3 b", "root", "root", "Dec 16 09:42", "-rw-r--r--", "3", 3},
    {"pyftpdlib: trailing blank",
     "-rw-r--r--   1 root     root            3 Dec 16 09:42 trailing blank.txt \r\n",
     "trailing blank.txt ", '-', kFile, "3 b", "root", "root", "Dec 16 09:42", "-rw-r--r--", "3",
     3},
    {"pyftpdlib: leading dash",
     "-rw-r--r--   1 root     root            3 Dec 16 09:42 -leading-dash.txt\r\n",
     "-leading-dash.txt", '-', kFile, "3 b", "root", "root", "Dec 16 09:42", "-rw-r--r--", "3", 3},
    {"pyftpdlib: comma", "-rw-r--r--   1 root     root            3 Dec 16 09:42 a,b.txt\r\n",
     "a,b.txt", '-', kFile, "3 b", "root", "root", "Dec 16 09:42", "-rw-r--r--", "3", 3},
    {"pyftpdlib: 5 GiB", "-rw-r--r--   1 root     root     5368709120 Dec 16 09:42 big.iso\r\n",
     "big.iso", '-', kFile, "5242880 KB", "root", "root", "Dec 16 09:42", "-rw-r--r--",
     "5368709120", 5368709120},
    {"pyftpdlib: link",
     "lrwxrwxrwx   1 root     root            8 Dec 16 09:42 bin -> /usr/bin\r\n", "bin", 'l',
     kFile, "8 b", "root", "root", "Dec 16 09:42", "lrwxrwxrwx", "8", 8},
    {"pyftpdlib: link with two blanks",
     "lrwxrwxrwx   1 root     root           15 Dec 16 09:42 link with  blanks -> two  "
     "blanks.txt\r\n",
     "link with  blanks", 'l', kFile, "15 b", "root", "root", "Dec 16 09:42", "lrwxrwxrwx", "15",
     15},
    {"pyftpdlib: folder with two blanks",
     "drwxr-xr-x   2 root     root         4096 Dec 16 09:42 folder with  two blanks\r\n",
     "folder with  two blanks", 'd', kFolder, "", "root", "root", "Dec 16 09:42", "drwxr-xr-x",
     "4096", 4096},
    {"pyftpdlib: year instead of time",
     "-rw-r--r--   1 root     root            0 Jan 03  2010 old.txt\r\n", "old.txt", '-', kFile,
     "0 b", "root", "root", "Jan 03 2010", "-rw-r--r--", "0", 0},
    {"pyftpdlib: double quotes",
     "-rw-r--r--   1 root     root            3 Dec 16 09:42 say \"hi\".txt\r\n", "say \"hi\".txt",
     '-', kFile, "3 b", "root", "root", "Dec 16 09:42", "-rw-r--r--", "3", 3},
    {"pyftpdlib: UTF-8",
     "-rw-r--r--   1 root     root            3 Dec 16 09:42 ünïcødé 日本.txt\r\n",
     "ünïcødé 日本.txt", '-', kFile, "3 b", "root", "root", "Dec 16 09:42", "-rw-r--r--", "3", 3},
};

// Hand-made lines for the rules the servers above do not exercise.
const std::vector<RowCase> kMadeLines = {
    {"parent row with owner and group \"-\"", "drwxr-xr-x 4 - - 4096 Jun 20 14:24 ..", "..", 'd',
     kParent, "", "-", "-", "Jun 20 14:24", "drwxr-xr-x", "4096", 4096},
    {"date fields two blanks apart, three blanks in the name",
     "-rw-r--r-- 1 owner group 1025 Jan  3  2010 my   file.txt", "my   file.txt", '-', kFile,
     "1 KB", "owner", "group", "Jan 3 2010", "-rw-r--r--", "1025", 1025},
    {"link: the name stops before the arrow",
     "lrwxrwxrwx 1 owner group 7 Jun 20 14:24 bin -> usr/bin", "bin", 'l', kFile, "7 b", "owner",
     "group", "Jun 20 14:24", "lrwxrwxrwx", "7", 7},
    {"link: the first arrow ends the name", "lrwxrwxrwx 1 o g 7 Jun 20 14:24 a -> b -> c", "a", 'l',
     kFile, "7 b", "o", "g", "Jun 20 14:24", "lrwxrwxrwx", "7", 7},
    {"link without a target", "lrwxrwxrwx 1 o g 7 Jun 20 14:24 dangling", "dangling", 'l', kFile,
     "7 b", "o", "g", "Jun 20 14:24", "lrwxrwxrwx", "7", 7},
    {"an arrow in a file's name is part of it", "-rw-r--r-- 1 o g 7 Jun 20 14:24 a -> b", "a -> b",
     '-', kFile, "7 b", "o", "g", "Jun 20 14:24", "-rw-r--r--", "7", 7},
    {"comma in the name", "-rw-r--r-- 1 owner group 12 Jun 20 14:24 a,b.txt", "a,b.txt", '-', kFile,
     "12 b", "owner", "group", "Jun 20 14:24", "-rw-r--r--", "12", 12},
    {"name opening with a quote", "-rw-r--r-- 1 o g 1 Jun 20 14:24 \"quoted\" and \"",
     "\"quoted\" and \"", '-', kFile, "1 b", "o", "g", "Jun 20 14:24", "-rw-r--r--", "1", 1},
    {"name of blanks only", "-rw-r--r-- 1 o g 1 Jun 20 14:24   ", "  ", '-', kFile, "1 b", "o", "g",
     "Jun 20 14:24", "-rw-r--r--", "1", 1},
    {"tabs separate fields and stay in the name", "-rw-r--r--\t1\to\tg\t10\tJun\t20\t14:24\ta\tb",
     "a\tb", '-', kFile, "10 b", "o", "g", "Jun 20 14:24", "-rw-r--r--", "10", 10},
    {"leading blanks before the permissions", "   -rw-r--r-- 1 o g 10 Jun 20 14:24 f", "f", '-',
     kFile, "10 b", "o", "g", "Jun 20 14:24", "-rw-r--r--", "10", 10},
    {"only LF removed", "-rw-r--r-- 1 o g 10 Jun 20 14:24 f\n", "f", '-', kFile, "10 b", "o", "g",
     "Jun 20 14:24", "-rw-r--r--", "10", 10},
    {"only CR removed", "-rw-r--r-- 1 o g 10 Jun 20 14:24 f\r", "f", '-', kFile, "10 b", "o", "g",
     "Jun 20 14:24", "-rw-r--r--", "10", 10},
    {"a CR of the name before the line end stays", "-rw-r--r-- 1 o g 10 Jun 20 14:24 f\r\r\n",
     "f\r", '-', kFile, "10 b", "o", "g", "Jun 20 14:24", "-rw-r--r--", "10", 10},
    {"NUL byte kept in the name", "-rw-r--r-- 1 o g 10 Jun 20 14:24 a\0b"s, "a\0b"s, '-', kFile,
     "10 b", "o", "g", "Jun 20 14:24", "-rw-r--r--", "10", 10},
    {"quoted owner and group", "-rw-r--r-- 1 \"my user\" \"a \"\"b\"\"\" 5 Jun 20 14:24 f", "f",
     '-', kFile, "5 b", "my user", "a \"b\"", "Jun 20 14:24", "-rw-r--r--", "5", 5},
    {"comma between owner and group", "-rw-r--r-- 1 owner,group 5 Jun 20 14:24 f.txt", "f.txt", '-',
     kFile, "5 b", "owner", "group", "Jun 20 14:24", "-rw-r--r--", "5", 5},
    {"two commas enclose an empty group", "-rw-r--r-- 1 owner , , 5 Jun 20 14:24 f", "f", '-',
     kFile, "5 b", "owner", "", "Jun 20 14:24", "-rw-r--r--", "5", 5},
    {"a comma after the eighth field ends it", "-rw-r--r-- 1 o g 5 Jun 20 14:24,f.txt", "f.txt",
     '-', kFile, "5 b", "o", "g", "Jun 20 14:24", "-rw-r--r--", "5", 5},
    {"other layout read by position (inode first)", "1234 -rw-r--r-- 1 o g 5 Jun 20 14:24 f",
     "14:24 f", '1', kFile, "", "1", "o", "5 Jun 20", "1234", "g", std::nullopt},
    {"size not a number", "-rw-r--r-- 1 o g big Jun 20 14:24 f", "f", '-', kFile, "", "o", "g",
     "Jun 20 14:24", "-rw-r--r--", "big", std::nullopt},
    {"size beyond 64 bits", "-rw-r--r-- 1 o g 99999999999999999999 Jun 20 14:24 f", "f", '-', kFile,
     "", "o", "g", "Jun 20 14:24", "-rw-r--r--", "99999999999999999999", std::nullopt},
    {"negative size", "-rw-r--r-- 1 o g -5 Jun 20 14:24 f", "f", '-', kFile, "", "o", "g",
     "Jun 20 14:24", "-rw-r--r--", "-5", std::nullopt},
    {"folder size never shown", "drwxr-xr-x 1 o g 99999 Jun 20 14:24 d", "d", 'd', kFolder, "", "o",
     "g", "Jun 20 14:24", "drwxr-xr-x", "99999", 99999},
    {"empty permissions field", "\"\" 1 o g 5 Jun 20 14:24 f", "f", '\0', kFile, "5 b", "o", "g",
     "Jun 20 14:24", "", "5", 5},
};

void ExpectRow(const RowCase& c) {
    SCOPED_TRACE(c.what);
    const std::optional<ListingRow> row = ParseListingLine(c.line);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->caption, c.name);
    EXPECT_EQ(row->kind, c.kind);
    EXPECT_EQ(row->image, c.image);
    EXPECT_EQ(row->byteSize, c.bytes);
    EXPECT_EQ(row->columns[kColumnFileName], c.name);
    EXPECT_EQ(row->columns[kColumnSize], c.size);
    EXPECT_EQ(row->columns[kColumnUser], c.user);
    EXPECT_EQ(row->columns[kColumnGroup], c.group);
    EXPECT_EQ(row->columns[kColumnModified], c.modified);
    EXPECT_EQ(row->columns[kColumnAttribs], c.attribs);
    EXPECT_EQ(row->columns[kColumnByteCount], c.byteCount);
}

TEST(ListingParser, ServerLinesGiveRowsWithExactNames) {
    for (const RowCase& c : kServerLines) {
        ExpectRow(c);
    }
}

TEST(ListingParser, MadeLinesGiveRows) {
    for (const RowCase& c : kMadeLines) {
        ExpectRow(c);
    }
}

TEST(ListingParser, LinesWithoutARowGiveNothing) {
    struct DropCase {
        const char* what;
        std::string line;
    };
    const std::vector<DropCase> cases = {
        {"vsftpd LIST -a: \".\"", "drwxr-xr-x    4 0        0            4096 Dec 16 09:42 .\r\n"},
        {"vsftpd LIST -a: \"..\" owned by 0",
         "drwxr-xr-x    4 0        0            4096 Dec 16 09:42 ..\r\n"},
        {"\"..\" with a named owner", "drwxr-xr-x 4 owner group 4096 Jun 20 14:24 .."},
        {"\".\" owned by \"-\"", "drwxr-xr-x 4 - - 4096 Jun 20 14:24 ."},
        {"\"..\" with owner \"-\" only in the group", "drwxr-xr-x 4 owner - 4096 Jun 20 14:24 .."},
        {"link named \"..\" with its target", "lrwxrwxrwx 4 o - 4096 Jun 20 14:24 .. -> x"},
        {"total line", "total 52\r\n"},
        {"total line without line end", "total 52"},
        {"eight fields: no group column", "drwxr-xr-x 4 owner 4096 Jun 20 14:24 docs"},
        {"empty line", ""},
        {"line end only", "\r\n"},
        {"blanks only", " \t  "},
        {"eight fields and one trailing blank", "drwxr-xr-x 4 o g 4096 Jun 20 14:24 \r\n"},
        {"a final comma adds only an empty name", "-rw-r--r-- 1 o g 5 Jun 20 14:24,"},
        {"link whose name before the arrow is empty", "lrwxrwxrwx 1 o g 5 Jun 20 14:24  -> x"},
        {"unclosed quote swallows the rest", "-rw-r--r-- 1 \"owner group 5 Jun 20 14:24 f"},
        {"DOS layout", "06-20-10  02:24PM       <DIR>          docs"},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(ParseListingLine(c.line).has_value());
    }
}

TEST(ListingParser, SizeTextSwitchesToWholeKilobytesAbove1024) {
    struct SizeCase {
        std::int64_t bytes;
        const char* text;
    };
    const std::vector<SizeCase> cases = {
        {0, "0 b"},
        {1, "1 b"},
        {1024, "1024 b"},
        {1025, "1 KB"},
        {2047, "1 KB"},
        {2048, "2 KB"},
        {4096, "4 KB"},
        {2147483647, "2097151 KB"},
        {2147483648, "2097152 KB"},
        {5368709120, "5242880 KB"},
        {std::numeric_limits<std::int64_t>::max(), "9007199254740991 KB"},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(SizeText(c.bytes), c.text);
        // The same text comes out of a whole line.
        const auto row =
            ParseListingLine("-rw-r--r-- 1 o g " + std::to_string(c.bytes) + " Jun 20 14:24 f");
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(row->columns[kColumnSize], c.text);
        EXPECT_EQ(row->byteSize, c.bytes);
    }
}

TEST(ListingParser, ColumnCaptionsFollowColumnPositions) {
    EXPECT_EQ(kListingColumnCaptions[kColumnFileName], "File Name");
    EXPECT_EQ(kListingColumnCaptions[kColumnSize], "Size");
    EXPECT_EQ(kListingColumnCaptions[kColumnUser], "User");
    EXPECT_EQ(kListingColumnCaptions[kColumnGroup], "Group");
    EXPECT_EQ(kListingColumnCaptions[kColumnModified], "Modified");
    EXPECT_EQ(kListingColumnCaptions[kColumnAttribs], "Attribs");
    EXPECT_EQ(kListingColumnCaptions[kColumnByteCount], "");
}

}  // namespace
}  // namespace kovra
