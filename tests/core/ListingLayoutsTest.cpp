// Every listing layout, a table each: lines as the servers write them and the entries they give;
// then whole listings through ListingReader.

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/ListingParser.h"
#include "core/ListingReader.h"

namespace kovra {

// Declared in kovra rather than in the anonymous namespace, so this names the one external
// definition, and gtest's printer finds it by argument-dependent lookup when an EXPECT_EQ on
// RemoteTime fails.
void PrintTo(const RemoteTime& t, std::ostream* out);  // ListingParserTest.cpp

namespace {

using P = RemoteTime::Precision;

// Sets every field a table row compares, apart from utc, dayPadded and hourUnpadded, which keep
// RemoteTime's defaults. The helpers below pass the precision and yearKnown, so a row only names
// the fields its layout prints.
RemoteTime Make(P precision, bool yearKnown, int year, int month, int day, int hour, int minute,
                int second) {
    RemoteTime time;
    time.precision = precision;
    time.yearKnown = yearKnown;
    time.year = year;
    time.month = month;
    time.day = day;
    time.hour = hour;
    time.minute = minute;
    time.second = second;
    return time;
}

// For layouts that give a year but no time of day: "Jun 20  2010" gives Day(2010, 6, 20), with
// hour, minute and second at zero.
RemoteTime Day(int year, int month, int day) {
    return Make(P::kDay, true, year, month, day, 0, 0, 0);
}
// For the Unix "Jun 20 14:24" form, which has no year: yearKnown is false and the row expects year
// 0.
RemoteTime Minute(int month, int day, int hour, int minute) {
    return Make(P::kMinute, false, 0, month, day, hour, minute, 0);
}
// For layouts that print a year and a clock to the minute, such as DOS, OS/2 and "YYYY-MM-DD
// HH:MM".
RemoteTime YearMinute(int year, int month, int day, int hour, int minute) {
    return Make(P::kMinute, true, year, month, day, hour, minute, 0);
}
// For layouts that print seconds: Windows CE, VMS and changed MVS members.
RemoteTime YearSecond(int year, int month, int day, int hour, int minute, int second) {
    return Make(P::kSecond, true, year, month, day, hour, minute, second);
}
// For layouts that give seconds since the epoch: numeric mode and EPLF's m field. dayPadded
// follows the day, so 86400 seconds, 1970-01-02 00:00:00, has day 2 and is expected with dayPadded
// true.
RemoteTime Utc(int year, int month, int day, int hour, int minute, int second) {
    RemoteTime time = YearSecond(year, month, day, hour, minute, second);
    time.utc = true;
    time.dayPadded = day < 10;
    return time;
}
// The day was written with a leading zero ("03").
RemoteTime Padded(RemoteTime time) {
    // Takes the time by value and returns a changed copy, so it wraps any helper above, as in
    // Padded(Day(2010, 6, 5)).
    time.dayPadded = true;
    return time;
}
// The hour was written without one ("9:05").
RemoteTime HourUnpadded(RemoteTime time) {
    // Used where the parser reads "4:24" and is expected to record that the hour had one digit.
    time.hourUnpadded = true;
    return time;
}

// One row of a layout table. line is written without a line ending, and the other fields are the
// entry expected from it.
struct LayoutCase {
    const char* what;
    std::string line;
    std::string name;
    EntryKind kind;
    // nullopt where the layout gives no size, or where the entry's kind takes none, as with
    // devices and DOS folders.
    std::optional<std::int64_t> size;
    // RemoteTime{} for lines that carry no date at all.
    RemoteTime modified;
    std::optional<std::string> owner = std::nullopt;  // nullopt: not checked
    std::optional<std::string> group = std::nullopt;
    std::optional<std::string> permissions = std::nullopt;
    // Compared on every row, so each non-link row also checks that no target was read.
    std::string linkTarget = {};
};

// Name, kind, size, modified time and link target are always compared. Owner, group and
// permissions are compared only when the row sets them.
void ExpectEntry(const LayoutCase& c, const RemoteEntry& entry) {
    EXPECT_EQ(entry.name, c.name);
    EXPECT_EQ(entry.kind, c.kind);
    EXPECT_EQ(entry.size, c.size);
    EXPECT_EQ(entry.modified, c.modified);
    EXPECT_EQ(entry.linkTarget, c.linkTarget);
    if (c.owner) {
        EXPECT_EQ(entry.owner, *c.owner);
    }
    if (c.group) {
        EXPECT_EQ(entry.group, *c.group);
    }
    if (c.permissions) {
        EXPECT_EQ(entry.permissions, *c.permissions);
    }
    // The front ends open 'd' rows and hide their sizes, whatever the layout.
    EXPECT_EQ(entry.typeLetter == 'd', entry.kind == EntryKind::kFolder);
}

// Checks each row two ways: through ParseListingLine alone, and through a fresh ListingReader. The
// two must agree, so the reader adds nothing and drops nothing for a lone line.
void ExpectTable(const std::vector<LayoutCase>& table) {
    for (const LayoutCase& c : table) {
        // Names the row in every failure message from this iteration.
        SCOPED_TRACE(std::string(c.what) + ": " + c.line);
        // The appended CRLF checks that the line ending is stripped rather than kept in the name.
        // " trail " and "my  file" show that other blanks are kept.
        const std::optional<RemoteEntry> entry = ParseListingLine(c.line + "\r\n");
        // An ASSERT returns from ExpectTable, so the first row that does not parse stops the rest
        // of its table.
        ASSERT_TRUE(entry.has_value());
        ExpectEntry(c, *entry);
        // A reader with no history gives the same entry.
        ListingReader reader;
        std::vector<RemoteEntry> read;
        // Fed without a line ending, unlike Read below, so the reader is tested on both forms.
        reader.Feed(c.line, [&read](RemoteEntry&& e) { read.push_back(std::move(e)); });
        // Finish is needed because the reader may hold an entry back until the next line arrives,
        // as with a VMS name on its own line.
        reader.Finish([&read](RemoteEntry&& e) { read.push_back(std::move(e)); });
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read.front(), *entry);
        // A parsed line must not also be counted as skipped.
        EXPECT_EQ(reader.Skipped(), 0u);
    }
}

// Sizes with units are multiplied by powers of 1024. 33.5k gives 33.5 × 1024 = 34304, 1.2M gives
// 1.2 × 1048576 = 1258291.2, kept as 1258291, and 3G gives 3221225472. Names keep inner and
// leading blanks ("my  file", " lead"). Device rows have a "major, minor" pair where the size
// would be, so they expect no size.
const std::vector<LayoutCase> kUnixVariants = {
    {"no group column", "-rw-r--r-- 1 owner 1234 Jun 20 14:24 name", "name", EntryKind::kFile, 1234,
     Minute(6, 20, 14, 24), "owner", "", "-rw-r--r--"},
    {"folder without group", "drwxr-xr-x 4 owner 4096 Jun 20 14:24 docs", "docs",
     EntryKind::kFolder, 4096, Minute(6, 20, 14, 24), "owner", ""},
    {"group with a blank", "-rw-r--r-- 1 john domain users 1234 Jun 20 14:24 name", "name",
     EntryKind::kFile, 1234, Minute(6, 20, 14, 24), "john", "domain users"},
    {"no link count, group with a blank",
     "-rw-r--r--   john domain users   1234 Jun 20  2010 my  file", "my  file", EntryKind::kFile,
     1234, Day(2010, 6, 20), "john", "domain users"},
    {"size in kilobytes", "-rw-r--r-- 1 o g 33.5k Jun 20 14:24 a", "a", EntryKind::kFile, 34304,
     Minute(6, 20, 14, 24), "o", "g"},
    {"size in megabytes", "-rw-r--r-- 1 o g 1.2M Jun 20 14:24 a", "a", EntryKind::kFile, 1258291,
     Minute(6, 20, 14, 24)},
    {"size in gigabytes", "-rw-r--r-- 1 o g 3G Jun 20 14:24 a", "a", EntryKind::kFile, 3221225472,
     Minute(6, 20, 14, 24)},
    {"unit without digits is no size", "-rw-r--r-- 1 o g .5K Jun 20 14:24 a", "a", EntryKind::kFile,
     std::nullopt, Minute(6, 20, 14, 24)},
    {"MM-DD YYYY", "-rw-r--r-- 1 o g 10 06-05 2010 a b", "a b", EntryKind::kFile, 10,
     Padded(Day(2010, 6, 5))},
    {"MM-DD HH:MM", "-rw-r--r-- 1 o g 10 06-20 14:24  lead", " lead", EntryKind::kFile, 10,
     Minute(6, 20, 14, 24)},
    {"YYYY-MM-DD HH:MM", "-rw-r--r-- 1 o g 10 2010-06-20 14:24 a", "a", EntryKind::kFile, 10,
     YearMinute(2010, 6, 20, 14, 24)},
    {"YYYY-MM-DD HH:MM, no group", "drwxr-xr-x 2 o 10 2010-06-20 4:24 d", "d", EntryKind::kFolder,
     10, HourUnpadded(YearMinute(2010, 6, 20, 4, 24)), "o", ""},
    {"link with a numeric date", "lrwxrwxrwx 1 o g 7 2010-06-20 14:24 bin -> usr/bin", "bin",
     EntryKind::kLink, 7, YearMinute(2010, 6, 20, 14, 24), "o", "g", "lrwxrwxrwx", "usr/bin"},
    {"no date at all", "-rw-r--r-- 1 owner group 1234 name with blanks", "name with blanks",
     EntryKind::kFile, 1234, RemoteTime{}, "owner", "group"},
    {"no date, many words", "-rw-r--r-- 1 owner group 1234 a b c d e", "a b c d e",
     EntryKind::kFile, 1234, RemoteTime{}, "owner", "group"},
    {"character device", "crw-rw-rw- 1 root root 1,   3 Jun 20 14:24 null", "null",
     EntryKind::kOther, std::nullopt, Minute(6, 20, 14, 24), "root", "root", "crw-rw-rw-"},
    {"block device, numbers joined", "brw-rw---- 1 root disk 8,0 Jan  3  2010 sda", "sda",
     EntryKind::kOther, std::nullopt, Day(2010, 1, 3), "root", "disk"},
    {"NetPresenz file", "-------r--         326  1391972  1392298 Nov 22  1995 MegaPhone.sit",
     "MegaPhone.sit", EntryKind::kFile, 1392298, Day(1995, 11, 22), std::nullopt, std::nullopt,
     "-------r--"},
    {"NetPresenz folder", "drwxrwxr-x               folder        2 May 10  1996 network",
     "network", EntryKind::kFolder, 2, Day(1996, 5, 10)},
    {"VShell file", "-rwxr-xr-x    1 user     group        9 Nov 17, 2003 vshell file",
     "vshell file", EntryKind::kFile, 9, Day(2003, 11, 17), "user", "group"},
    {"VShell folder", "drwxr-xr-x    1 user     group        0 Jan  9, 2002 vshell dir",
     "vshell dir", EntryKind::kFolder, 0, Day(2002, 1, 9), "user", "group"},
    {"Windows CE weekday date",
     "-rwxrwxrwx   1 user group 5 Sun Jun 15 14:34:44 2003 wince file.txt", "wince file.txt",
     EntryKind::kFile, 5, YearSecond(2003, 6, 15, 14, 34, 44), "user", "group"},
    {"Windows CE folder", "drwxrwxrwx   1 user group 0 Tue Feb 03 09:05:00 2004 Temp", "Temp",
     EntryKind::kFolder, 0, Padded(YearSecond(2004, 2, 3, 9, 5, 0))},
    {"ACL mark after the permissions", "-rw-r--r--+ 1 o g 5 Jun 20 14:24 acl", "acl",
     EntryKind::kFile, 5, Minute(6, 20, 14, 24), "o", "g", "-rw-r--r--+"},
};

// Octal mode, owner id, group id, size, seconds since the epoch, then the name. 123456789 seconds
// is 1973-11-29 21:33:09 and 1000000000 is 2001-09-09 01:46:40. Only the regular-file row keeps
// its size; the folder, link and fifo rows expect none, though each prints a size column.
const std::vector<LayoutCase> kNumericMode = {
    {"file", "0100644 500 101 12345 123456789 name", "name", EntryKind::kFile, 12345,
     Utc(1973, 11, 29, 21, 33, 9), "500", "101", "0100644"},
    {"folder, leading blank", "040755 0 0 4096 1000000000  leading blank", " leading blank",
     EntryKind::kFolder, std::nullopt, Utc(2001, 9, 9, 1, 46, 40), "0", "0"},
    {"link", "0120777 0 0 7 0 bin -> usr/bin", "bin", EntryKind::kLink, std::nullopt,
     Utc(1970, 1, 1, 0, 0, 0), "0", "0", "0120777", "usr/bin"},
    {"fifo", "010644 1 1 0 86400 pipe", "pipe", EntryKind::kOther, std::nullopt,
     Utc(1970, 1, 2, 0, 0, 0)},
};

// The 12-hour clock maps 09:09PM to 21:09, 12:00AM to 00:00 and 12:30PM to 12:30. Two-digit years
// are split as the rows name them: 69 is 2069, 70 is 1970. Sizes with comma or point grouping give
// 1234567. Text after the size or <DIR> is the name, arrow included.
const std::vector<LayoutCase> kDos = {
    {"IIS folder", "04-27-00  09:09PM       <DIR>          licensed", "licensed",
     EntryKind::kFolder, std::nullopt, YearMinute(2000, 4, 27, 21, 9)},
    {"IIS morning", "07-18-00  10:16AM       <DIR>          pub", "pub", EntryKind::kFolder,
     std::nullopt, YearMinute(2000, 7, 18, 10, 16)},
    {"IIS file", "04-14-00  03:47PM                  589 readme.htm", "readme.htm",
     EntryKind::kFile, 589, YearMinute(2000, 4, 14, 15, 47)},
    {"four-digit year", "2002-09-02  18:48       <DIR>          DOS dir 1", "DOS dir 1",
     EntryKind::kFolder, std::nullopt, Padded(YearMinute(2002, 9, 2, 18, 48))},
    {"four-digit year, file", "2002-09-02  19:06                 9730 DOS file 1", "DOS file 1",
     EntryKind::kFile, 9730, Padded(YearMinute(2002, 9, 2, 19, 6))},
    {"thousands with commas", "01-02-03  12:00AM            1,234,567 big.bin", "big.bin",
     EntryKind::kFile, 1234567, Padded(YearMinute(2003, 1, 2, 0, 0))},
    {"thousands with points", "01-02-03  12:30PM            1.234.567 punkt.bin", "punkt.bin",
     EntryKind::kFile, 1234567, Padded(YearMinute(2003, 1, 2, 12, 30))},
    {"leading blank in a file name", "04-14-00  03:47PM                  589  leading.txt",
     " leading.txt", EntryKind::kFile, 589, YearMinute(2000, 4, 14, 15, 47)},
    {"leading blank in a folder name", "04-27-00  09:09PM       <DIR>           lead dir",
     " lead dir", EntryKind::kFolder, std::nullopt, YearMinute(2000, 4, 27, 21, 9)},
    {"trailing blank kept", "04-14-00  03:47PM                  589 trail ", "trail ",
     EntryKind::kFile, 589, YearMinute(2000, 4, 14, 15, 47)},
    {"an arrow is part of the name", "04-14-00  03:47PM                  589 a -> b", "a -> b",
     EntryKind::kFile, 589, YearMinute(2000, 4, 14, 15, 47)},
    {"Windows CE, 24-hour clock", "11-02-18  14:12       <DIR>          images", "images",
     EntryKind::kFolder, std::nullopt, Padded(YearMinute(2018, 11, 2, 14, 12))},
    {"year 69 is 2069, 70 is 1970", "12-31-69  11:59PM 5 last.txt", "last.txt", EntryKind::kFile, 5,
     YearMinute(2069, 12, 31, 23, 59)},
    {"1970", "01-01-70  12:00AM 5 first.txt", "first.txt", EntryKind::kFile, 5,
     Padded(YearMinute(1970, 1, 1, 0, 0))},
    {"AM/PM as a field of its own", "06-20-10  02:24 PM       <DIR>          docs", "docs",
     EntryKind::kFolder, std::nullopt, YearMinute(2010, 6, 20, 14, 24)},
};

// m is seconds since the epoch (824255902 is 1996-02-13 23:58:22). "/" marks a folder, "r" a file,
// s the size and up the permissions. The name is all that follows the tab, blanks included.
const std::vector<LayoutCase> kEplf = {
    {"folder", "+i8388621.29609,m824255902,/,\tdev", "dev", EntryKind::kFolder, std::nullopt,
     Utc(1996, 2, 13, 23, 58, 22)},
    {"file", "+i8388621.44468,m839956783,r,s10376,\tRFCEPLF", "RFCEPLF", EntryKind::kFile, 10376,
     Utc(1996, 8, 13, 17, 19, 43)},
    {"permissions, blanks kept", "+r,s0,up644,\t leading and trailing ", " leading and trailing ",
     EntryKind::kFile, 0, RemoteTime{}, std::nullopt, std::nullopt, "644"},
};

// NetWare has no group column, so the rows expect an empty group. The bracketed flags are the
// permissions.
const std::vector<LayoutCase> kNetWare = {
    {"folder", "d [R----F--] supervisor            512       Jan 16 18:53    login", "login",
     EntryKind::kFolder, 512, Minute(1, 16, 18, 53), "supervisor", "", "[R----F--]"},
    {"file", "- [R----F--] rhesus             214059       Oct 20 15:27    cx.exe", "cx.exe",
     EntryKind::kFile, 214059, Minute(10, 20, 15, 27), "rhesus", "", "[R----F--]"},
    {"year, name with a blank", "d [RWCEAFMS] Admin 512 Apr 03  2001 a folder", "a folder",
     EntryKind::kFolder, 512, Padded(Day(2001, 4, 3)), "Admin", "", "[RWCEAFMS]"},
};

// Years are counted from 1900, so 103 gives 2003 and 99 gives 1999. A DIR row expects no size even
// where a 0 is printed.
const std::vector<LayoutCase> kOs2 = {
    {"folder", "     0           DIR   05-12-97   16:44  PSFONTS", "PSFONTS", EntryKind::kFolder,
     std::nullopt, YearMinute(1997, 5, 12, 16, 44)},
    {"year 103 is 2003", "36611      A    04-23-103  10:57  OS2 test1.file", "OS2 test1.file",
     EntryKind::kFile, 36611, YearMinute(2003, 4, 23, 10, 57)},
    {"year 99", "  1123      A    07-14-99   12:37  OS2 test2.file", "OS2 test2.file",
     EntryKind::kFile, 1123, YearMinute(1999, 7, 14, 12, 37)},
    {"no attributes", "   345           02-03-01   01:02  noattr.txt", "noattr.txt",
     EntryKind::kFile, 345, Padded(YearMinute(2001, 2, 3, 1, 2))},
};

// Size is used blocks times 512: "213/216" gives 213 × 512 = 109056 and "2" gives 1024. Folders
// lose ".DIR;n" whatever the case; files keep their version. In [ANONYMOU,ANONYMOUS] the first
// part is the group and the second the owner. Hundredths of a second are dropped.
const std::vector<LayoutCase> kVms = {
    {"folder named without .DIR and version",
     "CORE.DIR;1          1  8-SEP-1996 16:09 [SYSTEM] (RWE,RWE,RE,RE)", "CORE", EntryKind::kFolder,
     std::nullopt, YearMinute(1996, 9, 8, 16, 9), "SYSTEM", "", "(RWE,RWE,RE,RE)"},
    {"file keeps its version; used blocks of used/allocated",
     "CII-MANUAL.TEX;1  213/216  29-JAN-1996 03:33:12  [ANONYMOU,ANONYMOUS]   (RWED,RWED,,)",
     "CII-MANUAL.TEX;1", EntryKind::kFile, 213 * 512, YearSecond(1996, 1, 29, 3, 33, 12),
     "ANONYMOUS", "ANONYMOU", "(RWED,RWED,,)"},
    {"two blocks", "00README.TXT;3  2  30-DEC-1996 17:44 [SYSTEM] (RWED,RWED,RE,RE)",
     "00README.TXT;3", EntryKind::kFile, 1024, YearMinute(1996, 12, 30, 17, 44)},
    {"\"..DIR\" names no folder \".\"", "..DIR;1 1 8-SEP-1996 16:09", "..DIR;1", EntryKind::kFile,
     512, YearMinute(1996, 9, 8, 16, 9)},
    {"lower case, hundredths, no owner", "notes.dir;2 3/3 01-JAN-2000 00:00:00.50", "notes",
     EntryKind::kFolder, std::nullopt, Padded(YearSecond(2000, 1, 1, 0, 0, 0))},
};

// PO and PO-E data sets are folders and PS ones files, and none has a size. For members the
// Changed date and time is the modified time, and the Id column is the owner.
const std::vector<LayoutCase> kMvs = {
    {"sequential data set",
     "SAVE00 3390   2004/06/23  1    1  FB     128  6144  PS    INCOMING.RPTBM023.D061704",
     "INCOMING.RPTBM023.D061704", EntryKind::kFile, std::nullopt, Day(2004, 6, 23)},
    {"partitioned data set", "USR002 3390   2004/06/04  1    5  FB      80 27920  PO    SOURCE",
     "SOURCE", EntryKind::kFolder, std::nullopt, Padded(Day(2004, 6, 4))},
    {"PDS/E", "USR002 3390   2012/01/05  1   15  U        0 32760  PO-E  LOADLIB", "LOADLIB",
     EntryKind::kFolder, std::nullopt, Padded(Day(2012, 1, 5))},
    {"migrated", "Migrated                                                HLQ.DATA", "HLQ.DATA",
     EntryKind::kFile, std::nullopt, RemoteTime{}},
    {"pseudo directory", "Pseudo Directory                                              SUB", "SUB",
     EntryKind::kFolder, std::nullopt, RemoteTime{}},
    {"member", "TESTMBR1  01.01 2004/06/23 2004/06/23 15:12    10    10     0 USERID", "TESTMBR1",
     EntryKind::kFile, std::nullopt, YearMinute(2004, 6, 23, 15, 12), "USERID"},
    {"member changed later, seconds",
     "TESTMBR2  01.03 2004/06/23 2005/07/04 09:01:02   120   100     3 IBMUSER", "TESTMBR2",
     EntryKind::kFile, std::nullopt, Padded(YearSecond(2005, 7, 4, 9, 1, 2)), "IBMUSER"},
};

// One test per table, so a failing layout is named by its test.
TEST(ListingLayouts, UnixVariants) {
    ExpectTable(kUnixVariants);
}
TEST(ListingLayouts, NumericModeLines) {
    ExpectTable(kNumericMode);
}
TEST(ListingLayouts, DosAndIis) {
    ExpectTable(kDos);
}
TEST(ListingLayouts, Eplf) {
    ExpectTable(kEplf);
}
TEST(ListingLayouts, NetWare) {
    ExpectTable(kNetWare);
}
TEST(ListingLayouts, Os2) {
    ExpectTable(kOs2);
}
TEST(ListingLayouts, Vms) {
    ExpectTable(kVms);
}
TEST(ListingLayouts, MvsDataSetsAndMembers) {
    ExpectTable(kMvs);
}

// None of these lines gives an entry. A reader counts as skipped only lines it could not read;
// headers, totals, "." and ".." are dropped without being counted.
TEST(ListingLayouts, LinesThatAreNoEntry) {
    struct DropCase {
        const char* what;
        std::string line;
        bool skipped;  // counted by a reader as a line it could not read
    };
    const std::vector<DropCase> cases = {
        {"VMS directory header", "Directory DISK$USER:[ANONYMOUS]", false},
        {"VMS total", "Total of 5 files, 123 blocks.", false},
        {"VMS grand total", "Grand total of 2 directories, 5 files, 123 blocks.", false},
        {"MVS data set header", "Volume Unit    Referred Ext Used Recfm Lrecl BlkSz Dsorg Dsname",
         false},
        {"MVS member header", " Name     VV.MM   Created       Changed      Size  Init   Mod   Id",
         false},
        {"Unix total", "total 52", false},
        {"DOS \".\"", "04-27-00  09:09PM       <DIR>          .", false},
        {"DOS \"..\"", "04-27-00  09:09PM       <DIR>          ..", false},
        {"EPLF \"..\"", "+/,\t..", false},
        {"prose", "hello world", true},
        {"HTML", "<html><body>Index of /</body></html>", true},
        {"DOS with neither <DIR> nor a size", "04-27-00  09:09PM       <FILE>         x", true},
        {"DOS with an impossible date", "02-30-00  09:09PM                  5 x", true},
        {"DOS with an hour of 13PM", "04-27-00  13:09PM                  5 x", true},
        {"DOS without a name", "04-27-00  09:09PM                  5", true},
        {"DOS thousands badly grouped", "04-27-00  09:09PM         1,23,456 x", true},
        {"EPLF without a tab", "+i1,m2,r, name", true},
        {"EPLF without a name", "+i1,m2,r,\t", true},
        {"VMS without a time", "CORE.DIR;1          1  8-SEP-1996", true},
        {"VMS with an unknown month", "CORE.DIR;1 1 8-SPE-1996 16:09", true},
        {"VMS block count not a number", "X.TXT;1 many 8-SEP-1996 16:09", true},
        {"numeric mode without a time", "0100644 500 101 12345 name", true},
        {"numeric mode not octal", "0100648 500 101 12345 123456789 name", true},
        {"NetWare without a name", "d [R----F--] supervisor            512       Jan 16 18:53",
         true},
        {"OS/2 with a bad time", "     0           DIR   05-12-97   16:4  PSFONTS", true},
        {"MVS member with a bad version", "TESTMBR1  1.1 2004/06/23 2004/06/23 15:12 10 10 0 ID",
         true},
        {"Unix permissions without a name", "-rw-r--r-- 1 o g 5 Jun 20 14:24", true},
        // Found by the fuzzer: ".." came out as an entry of kind folder.
        {"MVS data set named \"..\"", "USR002 3390   2012/01/05  1   15  U  0 32760  PO-E  ..",
         false},
        {"MVS pseudo directory \".\"", "Pseudo Directory .", false},
    };
    // Each case goes through both ParseListingLine and a fresh reader, so the two must agree that
    // no entry results.
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(ParseListingLine(c.line).has_value());
        ListingReader reader;
        std::size_t entries = 0;
        reader.Feed(c.line, [&entries](RemoteEntry&&) { ++entries; });
        reader.Finish([&entries](RemoteEntry&&) { ++entries; });
        EXPECT_EQ(entries, 0u);
        // Exactly one skipped line for an unreadable case, and none for a line that is known to be
        // no entry.
        EXPECT_EQ(reader.Skipped(), c.skipped ? 1u : 0u);
    }
}

// A listing fed line by line; what came out, and what only Finish gave.
struct ReadListing {
    // Every entry, in the order the reader gave them, whether from Feed or from Finish.
    std::vector<RemoteEntry> entries;
    // How many entries came out of Feed calls alone. entries.size() minus this is what only Finish
    // released.
    std::size_t beforeFinish = 0;
    std::size_t skipped = 0;
};

// Unlike ExpectTable, this appends CRLF to each line, so the reader is tested on terminated lines
// over a whole listing with its history.
ReadListing Read(const std::vector<std::string>& lines) {
    ListingReader reader;
    ReadListing result;
    const auto out = [&result](RemoteEntry&& e) { result.entries.push_back(std::move(e)); };
    for (const std::string& line : lines) {
        reader.Feed(line + "\r\n", out);
    }
    result.beforeFinish = result.entries.size();
    // Finish goes to the same sink, so entries held back by the reader still land at the end in
    // order.
    reader.Finish(out);
    result.skipped = reader.Skipped();
    return result;
}

std::vector<std::string> Names(const ReadListing& listing) {
    std::vector<std::string> names;
    for (const RemoteEntry& e : listing.entries) {
        names.push_back(e.name);
    }
    return names;
}

// The wrapped name's details come on the next, indented line and are joined to it: "17/18" gives
// 17 × 512 = 8704 bytes. Blank lines, the Directory header and the total give nothing and are not
// counted.
TEST(ListingReader, VmsListingWithHeadersAndAWrappedEntry) {
    const ReadListing listing = Read({
        "",
        "Directory DISK$USER:[ANONYMOUS]",
        "",
        "CORE.DIR;1          1  8-SEP-1996 16:09 [SYSTEM] (RWE,RWE,RE,RE)",
        "A-VERY-LONG-FILE-NAME-THAT-WRAPS.TXT;12",
        "                   17/18  29-JAN-1996 03:33:12  [ANONYMOU,ANONYMOUS]   (RWED,RWED,,)",
        "README.TXT;1        2  30-DEC-1996 17:44 [SYSTEM] (RWED,RWED,RE,RE)",
        "",
        "Total of 3 files, 20 blocks.",
    });
    EXPECT_EQ(Names(listing),
              (std::vector<std::string>{"CORE", "A-VERY-LONG-FILE-NAME-THAT-WRAPS.TXT;12",
                                        "README.TXT;1"}));
    EXPECT_EQ(listing.skipped, 0u);
    ASSERT_EQ(listing.entries.size(), 3u);
    const RemoteEntry& wrapped = listing.entries[1];
    EXPECT_EQ(wrapped.kind, EntryKind::kFile);
    EXPECT_EQ(wrapped.size, 17 * 512);
    EXPECT_EQ(wrapped.modified, YearSecond(1996, 1, 29, 3, 33, 12));
    EXPECT_EQ(wrapped.owner, "ANONYMOUS");
    EXPECT_EQ(wrapped.permissions, "(RWED,RWED,,)");
}

// A lone VMS name is held until the next line. README is not indented, so FIRST is released with
// no size and README is read on its own. LAST is still held at the end, so only Finish gives it,
// with ".DIR;1" making it a folder.
TEST(ListingReader, AWrappedNameWaitsForOneLineAndFinishGivesTheLastOne) {
    const ReadListing listing = Read({
        "FIRST-LONG-NAME.TXT;1",
        // Not indented: not the first name's details, an entry of its own.
        "README.TXT;1        2  30-DEC-1996 17:44 [SYSTEM] (RWED,RWED,RE,RE)",
        "LAST-LONG-NAME.DIR;1",
    });
    EXPECT_EQ(Names(listing), (std::vector<std::string>{"FIRST-LONG-NAME.TXT;1", "README.TXT;1",
                                                        "LAST-LONG-NAME"}));
    EXPECT_EQ(listing.beforeFinish, 2u);  // the last name was held until Finish
    EXPECT_EQ(listing.skipped, 0u);
    ASSERT_EQ(listing.entries.size(), 3u);
    EXPECT_EQ(listing.entries[0].size, std::nullopt);
    EXPECT_EQ(listing.entries[0].kind, EntryKind::kFile);
    EXPECT_EQ(listing.entries[2].kind, EntryKind::kFolder);
    EXPECT_EQ(listing.entries[2].typeLetter, 'd');
}

// The indented line is not the held name's details, so the name is released without them and the
// line counts as one skipped.
TEST(ListingReader, IndentedLineThatIsNoDetailsReleasesTheNameAndIsSkipped) {
    const ReadListing listing = Read({
        "SECRET.TXT;1",
        "    %RMS-E-PRV, insufficient privilege or file protection violation",
    });
    EXPECT_EQ(Names(listing), (std::vector<std::string>{"SECRET.TXT;1"}));
    EXPECT_EQ(listing.beforeFinish, 1u);
    EXPECT_EQ(listing.skipped, 1u);
}

// After the header, "Migrated" and "Pseudo Directory" lines give entries with only a name: a file
// and a folder.
TEST(ListingReader, MvsDataSetListing) {
    const ReadListing listing = Read({
        "Volume Unit    Referred Ext Used Recfm Lrecl BlkSz Dsorg Dsname",
        "SAVE00 3390   2004/06/23  1    1  FB     128  6144  PS    INCOMING.RPTBM023.D061704",
        "USR002 3390   2012/01/05  1   15  U        0 32760  PO-E  LOADLIB",
        "Migrated                                                HLQ.DATA",
        "Pseudo Directory                                              SUB",
    });
    EXPECT_EQ(Names(listing), (std::vector<std::string>{"INCOMING.RPTBM023.D061704", "LOADLIB",
                                                        "HLQ.DATA", "SUB"}));
    ASSERT_EQ(listing.entries.size(), 4u);
    EXPECT_EQ(listing.entries[0].kind, EntryKind::kFile);
    EXPECT_EQ(listing.entries[1].kind, EntryKind::kFolder);
    EXPECT_EQ(listing.entries[2].kind, EntryKind::kFile);
    EXPECT_EQ(listing.entries[3].kind, EntryKind::kFolder);
    EXPECT_EQ(listing.skipped, 0u);
}

// After a member header, a lone word is a member with only a name. In the module listing the size
// column is hex, 00000E28 giving 3624. Without a header the same word is unreadable.
TEST(ListingReader, MvsMemberListingsWithNameOnlyMembers) {
    const ReadListing members = Read({
        " Name     VV.MM   Created       Changed      Size  Init   Mod   Id",
        "TESTMBR1  01.01 2004/06/23 2004/06/23 15:12    10    10     0 USERID",
        "TESTMBR2",
        "$TEMP#1",
    });
    EXPECT_EQ(Names(members), (std::vector<std::string>{"TESTMBR1", "TESTMBR2", "$TEMP#1"}));
    EXPECT_EQ(members.skipped, 0u);

    const ReadListing modules = Read({
        " Name      Size     TTR   Alias-of AC --------- Attributes --------- Amode Rmode",
        "TESTMOD1  00000E28 00001E    00  FO             RN RU            31    ANY",
        "TESTMOD2",
    });
    EXPECT_EQ(Names(modules), (std::vector<std::string>{"TESTMOD1", "TESTMOD2"}));
    ASSERT_EQ(modules.entries.size(), 2u);
    EXPECT_EQ(modules.entries[0].size, 0xE28);
    EXPECT_EQ(modules.entries[1].size, std::nullopt);
    EXPECT_EQ(modules.skipped, 0u);

    // Without a member header a lone word is no entry.
    const ReadListing unheaded = Read({"TESTMBR2"});
    EXPECT_TRUE(unheaded.entries.empty());
    EXPECT_EQ(unheaded.skipped, 1u);
}

// The three skipped lines are "hello world", "<html>" and "-rw-r--r-- broken". "total 12", ".",
// "..", the empty line and the blank-and-tab line give nothing and are not counted.
TEST(ListingReader, MixedListingCountsOnlyUnreadableLines) {
    const ReadListing listing = Read({
        "total 12",
        "drwxr-xr-x    4 0        0            4096 Dec 16 09:42 .",
        "drwxr-xr-x    4 0        0            4096 Dec 16 09:42 ..",
        "-rw-r--r--    1 0        0               3 Dec 16 09:42 unix.txt",
        "hello world",
        "",
        "04-14-00  03:47PM                  589 dos.htm",
        "<html>",
        "-rw-r--r--    1 0        0               3 Dec 16 09:42  again unix",
        "-rw-r--r-- broken",
        "+i8388621.44468,m839956783,r,s10376,\teplf",
        "   \t ",
    });
    EXPECT_EQ(Names(listing),
              (std::vector<std::string>{"unix.txt", "dos.htm", " again unix", "eplf"}));
    EXPECT_EQ(listing.skipped, 3u);
}

// Whatever layout read the line before, each line gives what it gives alone.
TEST(ListingReader, EveryLayoutAfterEveryOtherGivesTheSameEntries) {
    // Every row of every table, in table order. Each row's entry is expected to be what the line
    // gives when parsed alone.
    std::vector<std::string> lines;
    std::vector<RemoteEntry> expected;
    for (const auto* table :
         {&kUnixVariants, &kNumericMode, &kDos, &kEplf, &kNetWare, &kOs2, &kVms, &kMvs}) {
        for (const LayoutCase& c : *table) {
            lines.push_back(c.line);
            // Dereferences without a check; the table tests above show that each of these lines
            // parses.
            expected.push_back(*ParseListingLine(c.line));
        }
    }
    // Forward, then each line after one of a different layout.
    std::vector<std::string> shuffled;
    // Index (i × 7) mod n visits every line once when 7 and n share no factor. With the 65 rows of
    // these tables, the order begins 0, 7, 14 and wraps from 63 to 5, so neighbours mostly come
    // from different tables.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        shuffled.push_back(lines[(i * 7) % lines.size()]);
    }
    // Without this, some lines would repeat and others vanish, and the checks below would compare
    // the wrong entries.
    ASSERT_EQ(std::gcd(std::size_t{7}, lines.size()), 1u);
    const ReadListing forward = Read(lines);
    // With whole-listing history in order, the reader must still give each line's lone entry and
    // skip nothing.
    EXPECT_EQ(forward.entries, expected);
    EXPECT_EQ(forward.skipped, 0u);
    const ReadListing mixed = Read(shuffled);
    ASSERT_EQ(mixed.entries.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Each entry must match the one its line gives alone, so no layout's state carries over to
        // the next line.
        EXPECT_EQ(mixed.entries[i], expected[(i * 7) % lines.size()]) << shuffled[i];
    }
}

}  // namespace
}  // namespace kovra
