#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "RemoteRowOrder.h"
#include "core/ListingParser.h"
#include "core/NameCharset.h"

namespace kovra::desktop {
namespace {

RemoteEntry Parse(const std::string& line) {
    auto entry = ParseListingLine(line);
    EXPECT_TRUE(entry.has_value()) << line;
    return entry.value_or(RemoteEntry{});
}

std::vector<std::string> Sorted(RowKey key, bool descending) {
    std::vector<RemoteEntry> rows = {
        Parse("-rw-r--r-- 1 u g 20000 Jan 3 2010 big.bin"),
        Parse("drwxr-xr-x 2 u g 4096 Mar 1 12:00 zeta"),
        Parse("-rw-r--r-- 1 u g 9 Dec 24 23:59 Apple.txt"),
        Parse("drwxr-xr-x 4 - - 4096 Jun 20 14:24 .."),
        Parse("-rw-r--r-- 1 u g 300 Feb 28 2024 apple.txt"),
        Parse("drwxr-xr-x 2 u g 4096 Jan 1 2001 alpha"),
    };
    RowOrder order{key, descending, 2026, 6};
    std::stable_sort(rows.begin(), rows.end(), [&](const RemoteEntry& a, const RemoteEntry& b) {
        return RowBefore(a, b, order);
    });
    std::vector<std::string> names;
    for (const auto& row : rows) {
        names.push_back(row.name);
    }
    return names;
}

TEST(RemoteRowOrder, ParentThenFoldersThenFilesByTheColumnsValue) {
    using V = std::vector<std::string>;
    EXPECT_EQ(Sorted(RowKey::kName, false),
              (V{"..", "alpha", "zeta", "Apple.txt", "apple.txt", "big.bin"}));
    EXPECT_EQ(Sorted(RowKey::kName, true),
              (V{"..", "zeta", "alpha", "big.bin", "apple.txt", "Apple.txt"}));
    // Sizes as numbers: 9 < 300 < 20000 (as texts "20000" would come first).
    EXPECT_EQ(Sorted(RowKey::kSize, false),
              (V{"..", "alpha", "zeta", "Apple.txt", "apple.txt", "big.bin"}));
    EXPECT_EQ(Sorted(RowKey::kSize, true),
              (V{"..", "zeta", "alpha", "big.bin", "apple.txt", "Apple.txt"}));
    // "Dec 24 23:59" seen in June 2026 is last December: older than "Mar 1 12:00" of this year.
    EXPECT_EQ(Sorted(RowKey::kModified, false),
              (V{"..", "alpha", "zeta", "big.bin", "apple.txt", "Apple.txt"}));
}

// The key of a date as a listing writes it ("Jun 20 14:24"), read as the parser reads it.
std::int64_t ListingDateKey(std::string_view text, int thisYear, int thisMonth) {
    std::array<std::string_view, 3> fields;
    for (std::string_view& field : fields) {
        const std::size_t end = text.find(' ');
        field = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    return DateKey(ParseListingTime(fields[0], fields[1], fields[2]), thisYear, thisMonth);
}

TEST(RemoteRowOrder, DateKeys) {
    EXPECT_LT(ListingDateKey("Jan 3 2010", 2026, 6), ListingDateKey("Feb 1 2010", 2026, 6));
    EXPECT_LT(ListingDateKey("Jun 20 2025", 2026, 6), ListingDateKey("Jun 1 10:00", 2026, 6));
    EXPECT_LT(ListingDateKey("Jun 1 10:00", 2026, 6), ListingDateKey("Jun 1 10:01", 2026, 6));
    EXPECT_LT(ListingDateKey("Jul 1 10:00", 2026, 6), ListingDateKey("Jan 1 10:00", 2026, 6));
    EXPECT_LT(ListingDateKey("Jun 1 10:00", 2026, 6), ListingDateKey("Jun 1 10:00:01", 2026, 6));
    EXPECT_LT(ListingDateKey("Jun 1 10:00:59", 2026, 6), ListingDateKey("Jun 1 10:01", 2026, 6));
    // How the day or the hour was written is not part of the date.
    EXPECT_EQ(ListingDateKey("Jun 05 09:00", 2026, 6), ListingDateKey("Jun 5 9:00", 2026, 6));
    EXPECT_EQ(ListingDateKey("Jan 03 2010", 2026, 6), ListingDateKey("Jan 3 2010", 2026, 6));
    // A time that knows its year keeps it.
    RemoteTime known = ParseListingTime("Dec", "24", "23:59");
    known.yearKnown = true;
    known.year = 2020;
    EXPECT_LT(DateKey(known, 2026, 6), ListingDateKey("Jan 1 2021", 2026, 6));
    // A date alone comes before every time of its day, midnight included, and after the day
    // before.
    RemoteTime midnight = ParseListingTime("Jan", "3", "00:00");
    midnight.yearKnown = true;
    midnight.year = 2010;
    EXPECT_LT(ListingDateKey("Jan 3 2010", 2026, 6), DateKey(midnight, 2026, 6));
    RemoteTime dayBefore = ParseListingTime("Jan", "2", "23:59");
    dayBefore.yearKnown = true;
    dayBefore.year = 2010;
    EXPECT_LT(DateKey(dayBefore, 2026, 6), ListingDateKey("Jan 3 2010", 2026, 6));
    for (const char* bad :
         {"", "Foo 1 2010", "Jan x 2010", "Jan 1", "Jan 1 25:00", "Jan 40 2010"}) {
        EXPECT_EQ(ListingDateKey(bad, 2026, 6), -1) << bad;
    }
}

// Names of another character set sort by what the user reads: in KOI8-R the byte of "а"
// (0xC1) comes before that of "Б" (0xE2), the letters the other way round.
TEST(RemoteRowOrder, NamesSortAsShown) {
    NameCharset koi8r(Charset::kKoi8R);
    std::vector<RemoteEntry> rows;
    for (const char* name : {"\xc1", "\xe2", "b"}) {
        RemoteEntry entry = Parse(std::string("-rw-r--r-- 1 u g 1 Jan 3 2010 ") + name);
        koi8r.ShowName(entry);
        rows.push_back(entry);
    }
    for (RowKey key : {RowKey::kName, RowKey::kSize}) {
        std::stable_sort(rows.begin(), rows.end(), [&](const RemoteEntry& a, const RemoteEntry& b) {
            return RowBefore(a, b, RowOrder{key, false, 2026, 6});
        });
        std::vector<std::string> shown;
        for (const RemoteEntry& row : rows) {
            shown.push_back(row.ShownName());
        }
        EXPECT_EQ(shown, (std::vector<std::string>{"b", "\u0411", "\u0430"}));
    }
}

}  // namespace
}  // namespace kovra::desktop
