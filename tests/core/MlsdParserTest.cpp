// Machine listings (MLSD facts) and the server features that decide whether they are used.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include "common/EntryTexts.h"
#include "core/MlsdParser.h"
#include "core/ServerFeatures.h"

namespace kovra {
namespace {

// Gives one MLSD line and the entry fields expected from it. An empty string means the field stays
// empty, and nullopt means no size was read.
struct FactCase {
    const char* what;
    std::string line;
    std::string name;
    EntryKind kind;
    std::optional<std::int64_t> size;
    std::string permissions;
    std::string owner;
    std::string group;
    std::string linkTarget;
};

// Runs every FactCase in kFactCases through the same check.
class MlsdFacts : public ::testing::TestWithParam<FactCase> {};

// Every line here must give an entry and must not be marked unreadable, whatever facts it has.
TEST_P(MlsdFacts, ReadIntoTheEntry) {
    const FactCase& c = GetParam();
    const MlsdLine read = ParseMlsdLine(c.line);
    ASSERT_TRUE(read.entry.has_value()) << c.line;
    const RemoteEntry& entry = *read.entry;
    EXPECT_EQ(entry.name, c.name);
    EXPECT_EQ(entry.kind, c.kind);
    EXPECT_EQ(entry.size, c.size);
    EXPECT_EQ(entry.permissions, c.permissions);
    EXPECT_EQ(entry.owner, c.owner);
    EXPECT_EQ(entry.group, c.group);
    EXPECT_EQ(entry.linkTarget, c.linkTarget);
    EXPECT_FALSE(read.unreadable);
}

// The name is what follows the first blank after the facts. Later blanks, semicolons, equals signs
// and arrows stay in it. A folder's size comes from sizd. A Unix mode becomes ls-style text with
// the kind letter first, e.g. 4755 gives -rwsr-xr-x and 1776 gives drwxrwxrwT. Owner and group
// fall back to uid and gid when no names are given.
const FactCase kFactCases[] = {
    {"a plain file", "type=file;size=1024;modify=20240102030405;perm=adfrw; plain.txt", "plain.txt",
     EntryKind::kFile, 1024, "", "", "", ""},
    {"facts in any case", "Type=DIR;Modify=20240102030405;Perm=el; Sub", "Sub", EntryKind::kFolder,
     std::nullopt, "", "", "", ""},
    {"leading and trailing blanks stay in the name", "type=file;size=1;   lead and trail  ",
     "  lead and trail  ", EntryKind::kFile, 1, "", "", "", ""},
    {"an arrow inside a name is part of it", "type=file;size=2; a -> b.txt", "a -> b.txt",
     EntryKind::kFile, 2, "", "", "", ""},
    {"a semicolon and an equals sign in the name", "type=file;size=3; x;y=z", "x;y=z",
     EntryKind::kFile, 3, "", "", "", ""},
    {"no trailing semicolon", "type=file;size=5 last", "last", EntryKind::kFile, 5, "", "", "", ""},
    {"an empty perm fact", "type=file;perm=;size=7; empty perm", "empty perm", EntryKind::kFile, 7,
     "", "", "", ""},
    {"a link with its target", "type=OS.unix=slink:/etc/target;size=11; link", "link",
     EntryKind::kLink, 11, "", "", "", "/etc/target"},
    {"a link without a target", "type=OS.unix=symlink; other link", "other link", EntryKind::kLink,
     std::nullopt, "", "", "", ""},
    {"a device is neither file nor folder", "type=OS.unix=chr-13/29; tty", "tty", EntryKind::kOther,
     std::nullopt, "", "", "", ""},
    {"a folder's size", "type=dir;sizd=4096; d", "d", EntryKind::kFolder, 4096, "", "", "", ""},
    {"Unix mode, owner and group names",
     "type=file;UNIX.mode=0644;UNIX.owner=ann;UNIX.group=staff; f", "f", EntryKind::kFile,
     std::nullopt, "-rw-r--r--", "ann", "staff", ""},
    {"Unix ids when no names are given", "type=dir;unix.mode=755;unix.uid=1000;unix.gid=100; d",
     "d", EntryKind::kFolder, std::nullopt, "drwxr-xr-x", "1000", "100", ""},
    {"a mode as Python writes it", "type=file;unix.mode=0o640; py", "py", EntryKind::kFile,
     std::nullopt, "-rw-r-----", "", "", ""},
    {"set-user and sticky bits", "type=file;UNIX.mode=4755; suid", "suid", EntryKind::kFile,
     std::nullopt, "-rwsr-xr-x", "", "", ""},
    {"sticky without execute", "type=dir;UNIX.mode=1776; tmp", "tmp", EntryKind::kFolder,
     std::nullopt, "drwxrwxrwT", "", "", ""},
    {"a mode that is not octal shows none", "type=file;UNIX.mode=0x1ff; hex", "hex",
     EntryKind::kFile, std::nullopt, "", "", "", ""},
    {"a negative size is none", "type=file;size=-5; neg", "neg", EntryKind::kFile, std::nullopt, "",
     "", "", ""},
    {"no facts at all", " bare", "bare", EntryKind::kFile, std::nullopt, "", "", "", ""},
};

// Creates one test per entry of kFactCases under the prefix Lines.
INSTANTIATE_TEST_SUITE_P(Lines, MlsdFacts, ::testing::ValuesIn(kFactCases));

// The current and parent folders, lines that are empty or only a line end, and the names "." and
// ".." give no entry and no error. The name decides this too, as "type=file; ." shows.
TEST(MlsdLines, TheFolderItselfAndItsParentAreNoEntriesButNotUnreadable) {
    for (const char* line : {"type=cdir;modify=20240102030405; /home/ann", "type=pdir; ..",
                             "TYPE=CDIR; .", "type=file; .", "type=dir; ..", "", "\r\n"}) {
        const MlsdLine read = ParseMlsdLine(line);
        EXPECT_FALSE(read.entry.has_value()) << line;
        EXPECT_FALSE(read.unreadable) << line;
    }
}

// A line with no name, either because nothing follows the blank or because there is no blank at
// all, is flagged unreadable, not skipped silently.
TEST(MlsdLines, LinesWithoutANameAreUnreadable) {
    for (const char* line : {"type=file;size=3;", "garbage", "type=file; "}) {
        const MlsdLine read = ParseMlsdLine(line);
        EXPECT_FALSE(read.entry.has_value()) << line;
        EXPECT_TRUE(read.unreadable) << line;
    }
}

// The CR LF is stripped but the blank before it stays in the name.
TEST(MlsdLines, ALineEndIsNotPartOfTheName) {
    EXPECT_EQ(ParseMlsdLine("type=file; name \r\n").entry->name, "name ");
}

// When read is false the parse must give no time, and the numeric fields are not checked.
struct TimeCase {
    const char* text;
    bool read;
    int year, month, day, hour, minute, second;
};

class MlsdTimes : public ::testing::TestWithParam<TimeCase> {};

// A parsed time is always UTC, accurate to the second, and has its year known.
TEST_P(MlsdTimes, AreUtcToTheSecond) {
    const TimeCase& c = GetParam();
    const RemoteTime time = ParseMlsdTime(c.text);
    if (!c.read) {
        EXPECT_EQ(time.precision, RemoteTime::Precision::kNone) << c.text;
        return;
    }
    EXPECT_EQ(time.precision, RemoteTime::Precision::kSecond) << c.text;
    EXPECT_TRUE(time.utc);
    EXPECT_TRUE(time.yearKnown);
    EXPECT_EQ(time.year, c.year);
    EXPECT_EQ(time.month, c.month);
    EXPECT_EQ(time.day, c.day);
    EXPECT_EQ(time.hour, c.hour);
    EXPECT_EQ(time.minute, c.minute);
    EXPECT_EQ(time.second, c.second);
}

// A fraction after the dot is accepted and dropped, but a bare trailing dot is not. Thirteen
// digits, month 13, hour 25, the ISO form and empty text are all rejected, while years before 1970
// are read.
const TimeCase kTimeCases[] = {
    {"20240102030405", true, 2024, 1, 2, 3, 4, 5},
    {"20240102030405.123", true, 2024, 1, 2, 3, 4, 5},
    {"19691231235959", true, 1969, 12, 31, 23, 59, 59},  // before 1970
    {"16010101000000", true, 1601, 1, 1, 0, 0, 0},
    {"2024010203040", false, 0, 0, 0, 0, 0, 0},
    {"20241302030405", false, 0, 0, 0, 0, 0, 0},
    {"20240102250405", false, 0, 0, 0, 0, 0, 0},
    {"20240102030405.", false, 0, 0, 0, 0, 0, 0},
    {"2024-01-02T03:04", false, 0, 0, 0, 0, 0, 0},
    {"", false, 0, 0, 0, 0, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Texts, MlsdTimes, ::testing::ValuesIn(kTimeCases));

// Sets the process's time zone for one test and puts the old one back.
class TimeZone {
  public:
    // The old TZ is kept only if it was set, so the destructor can tell "unset" apart from any
    // value. tzset makes the C library's local-time conversions take the new zone.
    explicit TimeZone(const char* zone) {
        if (const char* old = getenv("TZ")) {
            old_ = old;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    // Puts back the saved zone, or removes TZ if it was unset before, and calls tzset again so
    // later conversions use it.
    ~TimeZone() {
        if (old_) {
            setenv("TZ", old_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    // A copy would restore the old zone a second time, so copying is deleted.
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

  private:
    // Holds nullopt when TZ was not set at construction.
    std::optional<std::string> old_;
};

// The parsed time is 2024-12-31 23:30 UTC. In UTC it falls within the same half year as the clock,
// so it shows the hour. One hour east it becomes 00:30 on 1 January 2025, so the local year and
// hour change.
TEST(MlsdTimes, AreShownInLocalTimeAsLsWritesThem) {
    const RemoteTime time = ParseMlsdTime("20241231233000");
    const std::time_t february2025 = 1738400000;  // 2025-02-01 09:53 UTC
    {
        TimeZone zone("UTC0");
        EXPECT_EQ(ModifiedText(time, february2025), "Dec 31 23:30");
    }
    {
        TimeZone zone("CET-1");  // an hour east of UTC: the next year already
        EXPECT_EQ(ModifiedText(time, february2025), "Jan 01 00:30");
        const RemoteTime local = LocalTime(time, february2025);
        EXPECT_FALSE(local.utc);
        EXPECT_EQ(local.year, 2025);
        EXPECT_EQ(local.hour, 0);
        // More than half a year later the year is shown instead of the time.
        EXPECT_EQ(ModifiedText(time, february2025 + 200L * 86400), "Jan 01 2025");
        // A time ahead of the clock by more than an hour is written with its year too.
        EXPECT_EQ(ModifiedText(time, 1735600000), "Jan 01 2025");
    }
    // Five hours west, 1970-01-01 03:00 UTC becomes 1969-12-31 22:00. That is far more than half a
    // year before the clock, so the year is shown instead of the time.
    TimeZone zone("EST5");
    EXPECT_EQ(ModifiedText(ParseMlsdTime("19700101030000"), february2025), "Dec 31 1969");
}

// The frame lines are dropped, and the leading blanks and case of feature names do not matter.
// MLST facts are split on semicolons with their star marks removed.
TEST(ServerFeatures, AreReadFromTheFeatReply) {
    const ServerFeatures features =
        FeaturesOf({"211-Features:", " EPSV", " mlst type*;size*;modify*;UNIX.mode;", " UTF8",
                    " REST STREAM", "  SIZE", "211 End"});
    EXPECT_TRUE(features.epsv);
    EXPECT_TRUE(features.mlst);
    EXPECT_TRUE(features.utf8);
    EXPECT_TRUE(features.restStream);
    EXPECT_EQ(features.mlstFacts,
              (std::vector<std::string>{"type", "size", "modify", "UNIX.mode"}));
    // The OPTS command asks for the listed facts in the server's order, each one followed by a
    // semicolon.
    EXPECT_EQ(MlstOptionsCommand(features), "OPTS MLST type;size;modify;UNIX.mode;");
}

// MDTM and a bare REST set none of these flags, and without MLST no OPTS command is made.
TEST(ServerFeatures, NothingIsOfferedUnlessListed) {
    const ServerFeatures none = FeaturesOf({"211-Features:", " MDTM", " REST", "211 End"});
    EXPECT_FALSE(none.mlst);
    EXPECT_FALSE(none.utf8);
    EXPECT_FALSE(none.restStream);  // REST without STREAM is another restart model
    EXPECT_EQ(MlstOptionsCommand(none), "");
    // The first and last lines are the reply's frame, never features.
    EXPECT_FALSE(FeaturesOf({"211 MLST type*;", "211 End"}).mlst);
    // Facts the list does not show are not asked for.
    const ServerFeatures odd = FeaturesOf({"211-", " MLST unique*;media-type;", "211 End"});
    EXPECT_TRUE(odd.mlst);
    EXPECT_EQ(MlstOptionsCommand(odd), "");
}

}  // namespace
}  // namespace kovra
