/*
 * Checks the listing parser against whole LIST lines and against its date, size and month helpers.
 * Each table row pairs one line with every entry field it must give and with the Size, Modified
 * and hidden byte-count texts made from that entry. ExpectRow runs ParseListingLine and then the
 * three text functions on its result, so one case checks parsing and display together. Dropped
 * lines, size thresholds, type letters, date fields and month names each get their own
 * table-driven test. Every loop uses SCOPED_TRACE so a failure names its case, and the PrintTo
 * overload in the type's namespace lets gtest print a RemoteTime part by part.
 */
#include "core/ListingParser.h"

#include "common/EntryTexts.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kovra {
namespace {

using namespace std::string_literals;

}  // namespace

// Failures name the time's parts.
void PrintTo(const RemoteTime& t, std::ostream* out) {
    *out << "{precision " << static_cast<int>(t.precision) << ", year " << t.year
         << (t.yearKnown ? "" : "?") << ", " << t.month << "/" << t.day << " " << t.hour << ":"
         << t.minute << ":" << t.second << (t.dayPadded ? ", day padded" : "")
         << (t.hourUnpadded ? ", hour unpadded" : "") << "}";
}

namespace {

// A line that gives an entry, every part of the entry it must give, and the texts the front ends
// show for it.
struct RowCase {
    const char* what;  // where the line comes from and what it shows
    std::string line;
    std::string name;
    // '\0' when the permissions field is empty, as in the last made line; otherwise the first
    // permissions character, kept even for letters that give kOther.
    char typeLetter;
    // kParent is expected for the ".." row whose owner and group are both "-"; the other "." and
    // ".." lines in the drop test give no entry at all.
    EntryKind kind;
    std::string sizeText;  // the Size column
    std::string owner;
    std::string group;
    std::string modifiedText;  // the Modified column
    std::string permissions;
    std::string byteCount;  // the hidden column: the size as listed
    // std::nullopt when the size field is not a non-negative number that fits in 64 bits;
    // byteCount still holds the field's text then, and sizeText is empty.
    std::optional<std::int64_t> size;
    // Compared whole with EXPECT_EQ, so precision, padding flags and the parts left unset must
    // match as well.
    RemoteTime modified;
    // Empty for every non-link row and for a link line that has no arrow.
    std::string linkTarget;
};

// A time with hour and minute but no year, for lines whose last date field is a clock time;
// yearKnown, year and second stay at RemoteTime's defaults, and no padding flag is set, which
// matches a two-digit day and a two-digit hour.
RemoteTime Minute(int month, int day, int hour, int minute) {
    RemoteTime time;
    time.precision = RemoteTime::Precision::kMinute;
    time.month = month;
    time.day = day;
    time.hour = hour;
    time.minute = minute;
    return time;
}

// A day-precision time for lines that show a year in place of the clock time; hour, minute and
// second stay at RemoteTime's defaults.
RemoteTime Day(int year, int month, int day) {
    RemoteTime time;
    time.precision = RemoteTime::Precision::kDay;
    time.yearKnown = true;
    time.year = year;
    time.month = month;
    time.day = day;
    return time;
}

// Written as "03", not "3".
RemoteTime DayPadded(RemoteTime time) {
    // Only the flag changes, so ModifiedText writes a day below 10 with its leading zero, as the
    // server lines with a year do, while the same day without the flag comes out as a single
    // digit.
    time.dayPadded = true;
    return time;
}

// Lines copied byte for byte from LIST answers of the test servers over a folder holding these
// names (vsftpd 3.0 shows numeric owners, pyftpdlib 1.5 names; both end lines with CR LF).
const std::vector<RowCase> kServerLines = {
    {"vsftpd: leading blank in the name",
     "-rw-r--r--    1 0        0               3 Dec 16 09:42  leading blank.txt\r\n",
     " leading blank.txt", '-', EntryKind::kFile, "3 b", "0", "0", "Dec 16 09:42", "-rw-r--r--",
     "3", 3, Minute(12, 16, 9, 42), ""},
    {"vsftpd: trailing blank in the name",
     "-rw-r--r--    1 0        0               3 Dec 16 09:42 trailing blank.txt \r\n",
     "trailing blank.txt ", '-', EntryKind::kFile, "3 b", "0", "0", "Dec 16 09:42", "-rw-r--r--",
     "3", 3, Minute(12, 16, 9, 42), ""},
    {"vsftpd: leading dash",
     "-rw-r--r--    1 0        0               3 Dec 16 09:42 -leading-dash.txt\r\n",
     "-leading-dash.txt", '-', EntryKind::kFile, "3 b", "0", "0", "Dec 16 09:42", "-rw-r--r--", "3",
     3, Minute(12, 16, 9, 42), ""},
    {"vsftpd: comma", "-rw-r--r--    1 0        0               3 Dec 16 09:42 a,b.txt\r\n",
     "a,b.txt", '-', EntryKind::kFile, "3 b", "0", "0", "Dec 16 09:42", "-rw-r--r--", "3", 3,
     Minute(12, 16, 9, 42), ""},
    {"vsftpd: 1024 bytes", "-rw-r--r--    1 0        0            1024 Dec 16 09:42 b1024.bin\r\n",
     "b1024.bin", '-', EntryKind::kFile, "1024 b", "0", "0", "Dec 16 09:42", "-rw-r--r--", "1024",
     1024, Minute(12, 16, 9, 42), ""},
    {"vsftpd: 1025 bytes", "-rw-r--r--    1 0        0            1025 Dec 16 09:42 kb1025.bin\r\n",
     "kb1025.bin", '-', EntryKind::kFile, "1 KB", "0", "0", "Dec 16 09:42", "-rw-r--r--", "1025",
     1025, Minute(12, 16, 9, 42), ""},
    {"vsftpd: 5 GiB", "-rw-r--r--    1 0        0        5368709120 Dec 16 09:42 big.iso\r\n",
     "big.iso", '-', EntryKind::kFile, "5242880 KB", "0", "0", "Dec 16 09:42", "-rw-r--r--",
     "5368709120", 5368709120, Minute(12, 16, 9, 42), ""},
    {"vsftpd: empty file", "-rw-r--r--    1 0        0               0 Dec 16 09:42 empty.txt\r\n",
     "empty.txt", '-', EntryKind::kFile, "0 b", "0", "0", "Dec 16 09:42", "-rw-r--r--", "0", 0,
     Minute(12, 16, 9, 42), ""},
    {"vsftpd: link", "lrwxrwxrwx    1 0        0               8 Dec 16 09:42 bin -> /usr/bin\r\n",
     "bin", 'l', EntryKind::kLink, "8 b", "0", "0", "Dec 16 09:42", "lrwxrwxrwx", "8", 8,
     Minute(12, 16, 9, 42), "/usr/bin"},
    {"vsftpd: link with two blanks in name and target",
     "lrwxrwxrwx    1 0        0              15 Dec 16 09:42 link with  blanks -> two  "
     "blanks.txt\r\n",
     "link with  blanks", 'l', EntryKind::kLink, "15 b", "0", "0", "Dec 16 09:42", "lrwxrwxrwx",
     "15", 15, Minute(12, 16, 9, 42), "two  blanks.txt"},
    {"vsftpd: folder", "drwxr-xr-x    2 0        0            4096 Dec 16 09:42 docs\r\n", "docs",
     'd', EntryKind::kFolder, "", "0", "0", "Dec 16 09:42", "drwxr-xr-x", "4096", 4096,
     Minute(12, 16, 9, 42), ""},
    {"vsftpd: folder with two blanks",
     "drwxr-xr-x    2 0        0            4096 Dec 16 09:42 folder with  two blanks\r\n",
     "folder with  two blanks", 'd', EntryKind::kFolder, "", "0", "0", "Dec 16 09:42", "drwxr-xr-x",
     "4096", 4096, Minute(12, 16, 9, 42), ""},
    {"vsftpd: year instead of time",
     "-rw-r--r--    1 0        0               0 Jan 03  2010 old.txt\r\n", "old.txt", '-',
     EntryKind::kFile, "0 b", "0", "0", "Jan 03 2010", "-rw-r--r--", "0", 0,
     DayPadded(Day(2010, 1, 3)), ""},
    {"vsftpd: double quotes",
     "-rw-r--r--    1 0        0               3 Dec 16 09:42 say \"hi\".txt\r\n", "say \"hi\".txt",
     '-', EntryKind::kFile, "3 b", "0", "0", "Dec 16 09:42", "-rw-r--r--", "3", 3,
     Minute(12, 16, 9, 42), ""},
    {"vsftpd: two blanks",
     "-rw-r--r--    1 0        0               3 Dec 16 09:42 two  blanks.txt\r\n",
     "two  blanks.txt", '-', EntryKind::kFile, "3 b", "0", "0", "Dec 16 09:42", "-rw-r--r--", "3",
     3, Minute(12, 16, 9, 42), ""},
    {"vsftpd: UTF-8",
     "-rw-r--r--    1 0        0               3 Dec 16 09:42 ünïcødé 日本.txt\r\n",
     "ünïcødé 日本.txt", '-', EntryKind::kFile, "3 b", "0", "0", "Dec 16 09:42", "-rw-r--r--", "3",
     3, Minute(12, 16, 9, 42), ""},

    {"pyftpdlib: leading blank",
     "-rw-r--r--   1 root     root            3 Dec 16 09:42  leading blank.txt\r\n",
     " leading blank.txt", '-', EntryKind::kFile, "3 b", "root", "root", "Dec 16 09:42",
     "-rw-r--r--", "3", 3, Minute(12, 16, 9, 42), ""},
    {"pyftpdlib: trailing blank",
     "-rw-r--r--   1 root     root            3 Dec 16 09:42 trailing blank.txt \r\n",
     "trailing blank.txt ", '-', EntryKind::kFile, "3 b", "root", "root", "Dec 16 09:42",
     "-rw-r--r--", "3", 3, Minute(12, 16, 9, 42), ""},
    {"pyftpdlib: leading dash",
     "-rw-r--r--   1 root     root            3 Dec 16 09:42 -leading-dash.txt\r\n",
     "-leading-dash.txt", '-', EntryKind::kFile, "3 b", "root", "root", "Dec 16 09:42",
     "-rw-r--r--", "3", 3, Minute(12, 16, 9, 42), ""},
    {"pyftpdlib: comma", "-rw-r--r--   1 root     root            3 Dec 16 09:42 a,b.txt\r\n",
     "a,b.txt", '-', EntryKind::kFile, "3 b", "root", "root", "Dec 16 09:42", "-rw-r--r--", "3", 3,
     Minute(12, 16, 9, 42), ""},
    {"pyftpdlib: 5 GiB", "-rw-r--r--   1 root     root     5368709120 Dec 16 09:42 big.iso\r\n",
     "big.iso", '-', EntryKind::kFile, "5242880 KB", "root", "root", "Dec 16 09:42", "-rw-r--r--",
     "5368709120", 5368709120, Minute(12, 16, 9, 42), ""},
    {"pyftpdlib: link",
     "lrwxrwxrwx   1 root     root            8 Dec 16 09:42 bin -> /usr/bin\r\n", "bin", 'l',
     EntryKind::kLink, "8 b", "root", "root", "Dec 16 09:42", "lrwxrwxrwx", "8", 8,
     Minute(12, 16, 9, 42), "/usr/bin"},
    {"pyftpdlib: link with two blanks",
     "lrwxrwxrwx   1 root     root           15 Dec 16 09:42 link with  blanks -> two  "
     "blanks.txt\r\n",
     "link with  blanks", 'l', EntryKind::kLink, "15 b", "root", "root", "Dec 16 09:42",
     "lrwxrwxrwx", "15", 15, Minute(12, 16, 9, 42), "two  blanks.txt"},
    {"pyftpdlib: folder with two blanks",
     "drwxr-xr-x   2 root     root         4096 Dec 16 09:42 folder with  two blanks\r\n",
     "folder with  two blanks", 'd', EntryKind::kFolder, "", "root", "root", "Dec 16 09:42",
     "drwxr-xr-x", "4096", 4096, Minute(12, 16, 9, 42), ""},
    {"pyftpdlib: year instead of time",
     "-rw-r--r--   1 root     root            0 Jan 03  2010 old.txt\r\n", "old.txt", '-',
     EntryKind::kFile, "0 b", "root", "root", "Jan 03 2010", "-rw-r--r--", "0", 0,
     DayPadded(Day(2010, 1, 3)), ""},
    {"pyftpdlib: double quotes",
     "-rw-r--r--   1 root     root            3 Dec 16 09:42 say \"hi\".txt\r\n", "say \"hi\".txt",
     '-', EntryKind::kFile, "3 b", "root", "root", "Dec 16 09:42", "-rw-r--r--", "3", 3,
     Minute(12, 16, 9, 42), ""},
    {"pyftpdlib: UTF-8",
     "-rw-r--r--   1 root     root            3 Dec 16 09:42 ünïcødé 日本.txt\r\n",
     "ünïcødé 日本.txt", '-', EntryKind::kFile, "3 b", "root", "root", "Dec 16 09:42", "-rw-r--r--",
     "3", 3, Minute(12, 16, 9, 42), ""},
};

// Hand-made lines for the rules the servers above do not exercise.
const std::vector<RowCase> kMadeLines = {
    {"parent row with owner and group \"-\"", "drwxr-xr-x 4 - - 4096 Jun 20 14:24 ..", "..", 'd',
     EntryKind::kParent, "", "-", "-", "Jun 20 14:24", "drwxr-xr-x", "4096", 4096,
     Minute(6, 20, 14, 24), ""},
    {"date fields two blanks apart, three blanks in the name",
     "-rw-r--r-- 1 owner group 1025 Jan  3  2010 my   file.txt", "my   file.txt", '-',
     EntryKind::kFile, "1 KB", "owner", "group", "Jan 3 2010", "-rw-r--r--", "1025", 1025,
     Day(2010, 1, 3), ""},
    {"link: the name stops before the arrow",
     "lrwxrwxrwx 1 owner group 7 Jun 20 14:24 bin -> usr/bin", "bin", 'l', EntryKind::kLink, "7 b",
     "owner", "group", "Jun 20 14:24", "lrwxrwxrwx", "7", 7, Minute(6, 20, 14, 24), "usr/bin"},
    {"link: the first arrow ends the name", "lrwxrwxrwx 1 o g 7 Jun 20 14:24 a -> b -> c", "a", 'l',
     EntryKind::kLink, "7 b", "o", "g", "Jun 20 14:24", "lrwxrwxrwx", "7", 7, Minute(6, 20, 14, 24),
     "b -> c"},
    {"link without a target", "lrwxrwxrwx 1 o g 7 Jun 20 14:24 dangling", "dangling", 'l',
     EntryKind::kLink, "7 b", "o", "g", "Jun 20 14:24", "lrwxrwxrwx", "7", 7, Minute(6, 20, 14, 24),
     ""},
    {"an arrow in a file's name is part of it", "-rw-r--r-- 1 o g 7 Jun 20 14:24 a -> b", "a -> b",
     '-', EntryKind::kFile, "7 b", "o", "g", "Jun 20 14:24", "-rw-r--r--", "7", 7,
     Minute(6, 20, 14, 24), ""},
    {"comma in the name", "-rw-r--r-- 1 owner group 12 Jun 20 14:24 a,b.txt", "a,b.txt", '-',
     EntryKind::kFile, "12 b", "owner", "group", "Jun 20 14:24", "-rw-r--r--", "12", 12,
     Minute(6, 20, 14, 24), ""},
    {"name opening with a quote", "-rw-r--r-- 1 o g 1 Jun 20 14:24 \"quoted\" and \"",
     "\"quoted\" and \"", '-', EntryKind::kFile, "1 b", "o", "g", "Jun 20 14:24", "-rw-r--r--", "1",
     1, Minute(6, 20, 14, 24), ""},
    {"name of blanks only", "-rw-r--r-- 1 o g 1 Jun 20 14:24   ", "  ", '-', EntryKind::kFile,
     "1 b", "o", "g", "Jun 20 14:24", "-rw-r--r--", "1", 1, Minute(6, 20, 14, 24), ""},
    {"tabs separate fields and stay in the name", "-rw-r--r--\t1\to\tg\t10\tJun\t20\t14:24\ta\tb",
     "a\tb", '-', EntryKind::kFile, "10 b", "o", "g", "Jun 20 14:24", "-rw-r--r--", "10", 10,
     Minute(6, 20, 14, 24), ""},
    {"leading blanks before the permissions", "   -rw-r--r-- 1 o g 10 Jun 20 14:24 f", "f", '-',
     EntryKind::kFile, "10 b", "o", "g", "Jun 20 14:24", "-rw-r--r--", "10", 10,
     Minute(6, 20, 14, 24), ""},
    {"only LF removed", "-rw-r--r-- 1 o g 10 Jun 20 14:24 f\n", "f", '-', EntryKind::kFile, "10 b",
     "o", "g", "Jun 20 14:24", "-rw-r--r--", "10", 10, Minute(6, 20, 14, 24), ""},
    {"only CR removed", "-rw-r--r-- 1 o g 10 Jun 20 14:24 f\r", "f", '-', EntryKind::kFile, "10 b",
     "o", "g", "Jun 20 14:24", "-rw-r--r--", "10", 10, Minute(6, 20, 14, 24), ""},
    {"a CR of the name before the line end stays", "-rw-r--r-- 1 o g 10 Jun 20 14:24 f\r\r\n",
     "f\r", '-', EntryKind::kFile, "10 b", "o", "g", "Jun 20 14:24", "-rw-r--r--", "10", 10,
     Minute(6, 20, 14, 24), ""},
    {"NUL byte kept in the name", "-rw-r--r-- 1 o g 10 Jun 20 14:24 a\0b"s, "a\0b"s, '-',
     EntryKind::kFile, "10 b", "o", "g", "Jun 20 14:24", "-rw-r--r--", "10", 10,
     Minute(6, 20, 14, 24), ""},
    {"quoted owner and group", "-rw-r--r-- 1 \"my user\" \"a \"\"b\"\"\" 5 Jun 20 14:24 f", "f",
     '-', EntryKind::kFile, "5 b", "my user", "a \"b\"", "Jun 20 14:24", "-rw-r--r--", "5", 5,
     Minute(6, 20, 14, 24), ""},
    {"comma between owner and group", "-rw-r--r-- 1 owner,group 5 Jun 20 14:24 f.txt", "f.txt", '-',
     EntryKind::kFile, "5 b", "owner", "group", "Jun 20 14:24", "-rw-r--r--", "5", 5,
     Minute(6, 20, 14, 24), ""},
    {"two commas enclose an empty group", "-rw-r--r-- 1 owner , , 5 Jun 20 14:24 f", "f", '-',
     EntryKind::kFile, "5 b", "owner", "", "Jun 20 14:24", "-rw-r--r--", "5", 5,
     Minute(6, 20, 14, 24), ""},
    {"a comma after the eighth field ends it", "-rw-r--r-- 1 o g 5 Jun 20 14:24,f.txt", "f.txt",
     '-', EntryKind::kFile, "5 b", "o", "g", "Jun 20 14:24", "-rw-r--r--", "5", 5,
     Minute(6, 20, 14, 24), ""},
    {"size not a number", "-rw-r--r-- 1 o g big Jun 20 14:24 f", "f", '-', EntryKind::kFile, "",
     "o", "g", "Jun 20 14:24", "-rw-r--r--", "big", std::nullopt, Minute(6, 20, 14, 24), ""},
    {"size beyond 64 bits", "-rw-r--r-- 1 o g 99999999999999999999 Jun 20 14:24 f", "f", '-',
     EntryKind::kFile, "", "o", "g", "Jun 20 14:24", "-rw-r--r--", "99999999999999999999",
     std::nullopt, Minute(6, 20, 14, 24), ""},
    {"negative size", "-rw-r--r-- 1 o g -5 Jun 20 14:24 f", "f", '-', EntryKind::kFile, "", "o",
     "g", "Jun 20 14:24", "-rw-r--r--", "-5", std::nullopt, Minute(6, 20, 14, 24), ""},
    {"folder size never shown", "drwxr-xr-x 1 o g 99999 Jun 20 14:24 d", "d", 'd',
     EntryKind::kFolder, "", "o", "g", "Jun 20 14:24", "drwxr-xr-x", "99999", 99999,
     Minute(6, 20, 14, 24), ""},
    {"empty permissions field", "\"\" 1 o g 5 Jun 20 14:24 f", "f", '\0', EntryKind::kOther, "5 b",
     "o", "g", "Jun 20 14:24", "", "5", 5, Minute(6, 20, 14, 24), ""},
};

// Checks one case; ASSERT_TRUE returns only from this helper, so a line that gives no entry fails
// its own case and the calling loop goes on with the next.
void ExpectRow(const RowCase& c) {
    SCOPED_TRACE(c.what);
    const std::optional<RemoteEntry> entry = ParseListingLine(c.line);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->name, c.name);
    EXPECT_EQ(entry->typeLetter, c.typeLetter);
    EXPECT_EQ(entry->kind, c.kind);
    EXPECT_EQ(entry->size, c.size);
    EXPECT_EQ(entry->owner, c.owner);
    EXPECT_EQ(entry->group, c.group);
    EXPECT_EQ(entry->permissions, c.permissions);
    EXPECT_EQ(entry->linkTarget, c.linkTarget);
    // RemoteTime equality; on failure both sides are printed through the PrintTo overload above.
    EXPECT_EQ(entry->modified, c.modified);
    // The texts made from it are the ones the window and the command line have always shown.
    EXPECT_EQ(EntrySizeText(*entry), c.sizeText);
    // ModifiedText takes only the time, so the Modified column depends on nothing else in the
    // entry.
    EXPECT_EQ(ModifiedText(entry->modified), c.modifiedText);
    // The hidden column keeps the size field's text even where size is nullopt, such as "big" or
    // "-5", and for folders, whose Size column is empty.
    EXPECT_EQ(ByteCountText(*entry), c.byteCount);
}

// The server lines have one separator blank after the time, so a second leading blank, a trailing
// blank, doubled inner blanks and non-ASCII bytes all stay in the name, while the final CR LF is
// removed.
TEST(ListingParser, ServerLinesGiveRowsWithExactNames) {
    for (const RowCase& c : kServerLines) {
        ExpectRow(c);
    }
}

// Covers the rules the server output does not reach: the parent row, link arrows, quoted fields,
// commas as separators, tabs, line-end handling and size fields that are not usable numbers.
TEST(ListingParser, MadeLinesGiveRows) {
    for (const RowCase& c : kMadeLines) {
        ExpectRow(c);
    }
}

// Lines expected to give nothing include "." and ".." rows other than the "-" owned parent row,
// total lines, lines not opening with permissions, blank lines, an unclosed quote, and lines whose
// name comes out empty after the eighth field.
TEST(ListingParser, LinesWithoutARowGiveNothing) {
    struct DropCase {
        const char* what;
        std::string line;
    };
    // The first two lines are copied from a server's LIST -a answer, the rest are made by hand.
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
        // Neither permissions first nor a date where the standard line has it.
        {"inode before the permissions", "1234 -rw-r--r-- 1 o g 5 Jun 20 14:24 f"},
        {"nine words of prose", "this line has nine words and no date in it"},
        {"empty line", ""},
        {"line end only", "\r\n"},
        {"blanks only", " \t  "},
        {"eight fields and one trailing blank", "drwxr-xr-x 4 o g 4096 Jun 20 14:24 \r\n"},
        {"a final comma adds only an empty name", "-rw-r--r-- 1 o g 5 Jun 20 14:24,"},
        {"link whose name before the arrow is empty", "lrwxrwxrwx 1 o g 5 Jun 20 14:24  -> x"},
        {"unclosed quote swallows the rest", "-rw-r--r-- 1 \"owner group 5 Jun 20 14:24 f"},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the absence of an entry is checked, not which rule dropped the line.
        EXPECT_FALSE(ParseListingLine(c.line).has_value());
    }
}

// The Size column shows bytes up to 1024 and whole kilobytes, rounded down, from 1025 on: 2047 /
// 1024 is about 1.99 and gives "1 KB", and the int64 maximum divided by 1024 gives
// 9007199254740991 with the remainder dropped.
TEST(ListingParser, SizeTextSwitchesToWholeKilobytesAbove1024) {
    struct SizeCase {
        std::int64_t bytes;
        const char* text;
    };
    // 2147483647 and 2147483648 sit either side of the 32-bit signed limit, so both the text and
    // the parsed size must be carried in 64 bits.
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
        // The same text comes out of a whole line's entry.
        const auto row =
            ParseListingLine("-rw-r--r-- 1 o g " + std::to_string(c.bytes) + " Jun 20 14:24 f");
        // The made line must parse for every byte count here, the int64 maximum included, since
        // that still fits the 64-bit size.
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(EntrySizeText(*row), c.text);
        // The optional size must hold exactly the number written into the line.
        EXPECT_EQ(row->size, c.bytes);
    }
}

// A permissions letter other than '-', 'd' and 'l' gives kOther while the letter itself is kept;
// uppercase 'D' is not read as a folder.
TEST(ListingParser, OtherTypeLettersAreKeptWithTheirKind) {
    for (const char letter : {'c', 'b', 'p', 's', 'D'}) {
        SCOPED_TRACE(letter);
        const auto entry =
            ParseListingLine(std::string(1, letter) + "rw-r--r-- 1 o g 0 Jun 20 14:24 device x");
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->kind, EntryKind::kOther);
        EXPECT_EQ(entry->typeLetter, letter);
        // The blank inside the name survives as it does for files.
        EXPECT_EQ(entry->name, "device x");
        EXPECT_FALSE(entry->IsFolder());
    }
}

// ParseListingTime reads the three date fields on their own: a last field with one colon gives
// minute precision, two colons give second precision, and four digits give a known year with day
// precision; a one-digit hour such as "9:05" is accepted.
TEST(ListingParser, DateFieldsGiveTimesWithTheirPrecision) {
    using P = RemoteTime::Precision;
    struct TimeCase {
        const char* month;
        const char* day;
        const char* timeOrYear;
        P precision;
        bool yearKnown;
        int year, monthNumber, dayNumber, hour, minute, second;
    };
    // Clock forms expect year 0 and yearKnown false; year forms expect hour, minute and second of
    // 0.
    const std::vector<TimeCase> cases = {
        {"Jun", "20", "14:24", P::kMinute, false, 0, 6, 20, 14, 24, 0},
        {"Jan", "1", "00:00", P::kMinute, false, 0, 1, 1, 0, 0, 0},
        {"Dec", "31", "23:59", P::kMinute, false, 0, 12, 31, 23, 59, 0},
        {"Feb", "05", "9:05", P::kMinute, false, 0, 2, 5, 9, 5, 0},
        {"Jun", "20", "14:24:05", P::kSecond, false, 0, 6, 20, 14, 24, 5},
        {"Jun", "20", "2010", P::kDay, true, 2010, 6, 20, 0, 0, 0},
        {"Jan", "03", "1999", P::kDay, true, 1999, 1, 3, 0, 0, 0},
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(std::string(c.month) + " " + c.day + " " + c.timeOrYear);
        const RemoteTime time = ParseListingTime(c.month, c.day, c.timeOrYear);
        EXPECT_EQ(time.precision, c.precision);
        EXPECT_EQ(time.yearKnown, c.yearKnown);
        EXPECT_EQ(time.year, c.year);
        EXPECT_EQ(time.month, c.monthNumber);
        EXPECT_EQ(time.day, c.dayNumber);
        EXPECT_EQ(time.hour, c.hour);
        EXPECT_EQ(time.minute, c.minute);
        EXPECT_EQ(time.second, c.second);
    }
}

// Any unreadable field gives the default RemoteTime whatever the other two hold: these cases
// reject a month name of the wrong case or spelling, a day of 0, 32, three digits, a sign or
// letters, an hour of 25 or three digits, a minute of 60 or one digit, an empty or stray-colon
// part, seconds of 61, and years not of exactly four digits.
TEST(ListingParser, UnreadableDatesGiveNoTime) {
    const std::vector<std::array<const char*, 3>> cases = {
        {"", "", ""},           {"Foo", "1", "2010"},   {"jun", "20", "14:24"},
        {"Jun", "x", "2010"},   {"Jun", "0", "2010"},   {"Jun", "32", "2010"},
        {"Jun", "123", "2010"}, {"Jun", "1", ""},       {"Jun", "1", "25:00"},
        {"Jun", "1", "12:60"},  {"Jun", "1", "12:5"},   {"Jun", "1", "123:05"},
        {"Jun", "1", ":05"},    {"Jun", "1", "12:05:"}, {"Jun", "1", "12:05:61"},
        {"Jun", "1", "201"},    {"Jun", "1", "20100"},  {"Jun", "1", "-201"},
        {"Mär", "1", "2010"},   {"Jun", "+1", "2010"},
    };
    for (const auto& [month, day, last] : cases) {
        SCOPED_TRACE(std::string(month) + " " + day + " " + last);
        const RemoteTime time = ParseListingTime(month, day, last);
        // Compared against the value-initialised RemoteTime, so no part read before the bad field
        // may be left set.
        EXPECT_EQ(time, RemoteTime{});
        EXPECT_EQ(ModifiedText(time), "");
    }
    // A line whose date cannot be read still gives its entry.
    const auto entry = ParseListingLine("-rw-r--r-- 1 o g 5 Mär 20 14:24 f");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->name, "f");
    // kNone precision marks the unread date while the fields around it are still taken, the name
    // among them.
    EXPECT_EQ(entry->modified.precision, RemoteTime::Precision::kNone);
}

// The Modified column shows the three date fields as the server wrote them, joined by single
// blanks: read into a time and written back, every well-formed date comes out the same.
TEST(ListingParser, ModifiedTextWritesTheDateBackAsListed) {
    // The texts cover each form ModifiedText must restore from the time's flags: padded and
    // unpadded day, padded and unpadded hour, a year, and seconds.
    for (const char* text : {"Jun 20 14:24", "Jun 5 14:24", "Jun 05 14:24", "Dec 16 09:42",
                             "Dec 16 9:42", "Jan 3 2010", "Jan 03 2010", "Feb 29 2024",
                             "Oct 1 00:00", "Jun 20 14:24:05", "Mar 09 1970", "Sep 30 23:59:59"}) {
        SCOPED_TRACE(text);
        // The date sits between the size and a one-word name, so the name check also shows the
        // date took exactly three fields.
        const std::string line = std::string("-rw-r--r-- 1 o g 5 ") + text + " name";
        const auto entry = ParseListingLine(line);
        ASSERT_TRUE(entry.has_value());
        EXPECT_NE(entry->modified.precision, RemoteTime::Precision::kNone);
        EXPECT_EQ(ModifiedText(entry->modified), text);
        EXPECT_EQ(entry->name, "name");
    }
    // Extra blanks between the fields are not the date's.
    const auto spaced = ParseListingLine("-rw-r--r-- 1 o g 5 Jan  3  2010 old");
    ASSERT_TRUE(spaced.has_value());
    // The extra blanks are separators and not part of the fields, so the written date joins them
    // with single blanks.
    EXPECT_EQ(ModifiedText(spaced->modified), "Jan 3 2010");
}

// MonthNumber must give each abbreviation its 1-based position in kMonthAbbreviations and 0 for
// anything that is not one of them.
TEST(ListingParser, MonthNamesAreTheListingsOwn) {
    for (std::size_t i = 0; i < kMonthAbbreviations.size(); ++i) {
        EXPECT_EQ(MonthNumber(kMonthAbbreviations[i]), static_cast<int>(i) + 1);
    }
    EXPECT_EQ(kMonthAbbreviations.front(), "Jan");
    EXPECT_EQ(kMonthAbbreviations.back(), "Dec");
    // Matching is case-sensitive and needs the three-letter form; the full name and the empty
    // string give 0 as well.
    EXPECT_EQ(MonthNumber("JUN"), 0);
    EXPECT_EQ(MonthNumber("June"), 0);
    EXPECT_EQ(MonthNumber(""), 0);
}

}  // namespace
}  // namespace kovra
