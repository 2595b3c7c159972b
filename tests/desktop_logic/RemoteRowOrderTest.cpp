#include <gtest/gtest.h>

#include <algorithm>

#include "RemoteRowOrder.h"

namespace kovra::desktop {
namespace {

ListingRow Parse(const std::string& line) {
    auto row = ParseListingLine(line);
    EXPECT_TRUE(row.has_value()) << line;
    return row.value_or(ListingRow{});
}

std::vector<std::string> Sorted(std::size_t column, bool descending) {
    std::vector<ListingRow> rows = {
        Parse("-rw-r--r-- 1 u g 20000 Jan 3 2010 big.bin"),
        Parse("drwxr-xr-x 2 u g 4096 Mar 1 12:00 zeta"),
        Parse("-rw-r--r-- 1 u g 9 Dec 24 23:59 Apple.txt"),
        Parse("drwxr-xr-x 4 - - 4096 Jun 20 14:24 .."),
        Parse("-rw-r--r-- 1 u g 300 Feb 28 2024 apple.txt"),
        Parse("drwxr-xr-x 2 u g 4096 Jan 1 2001 alpha"),
    };
    RowOrder order{column, descending, 2026, 6};
    std::stable_sort(rows.begin(), rows.end(), [&](const ListingRow& a, const ListingRow& b) {
        return RowBefore(a, b, order);
    });
    std::vector<std::string> names;
    for (const auto& row : rows) {
        names.push_back(row.caption);
    }
    return names;
}

TEST(RemoteRowOrder, ParentThenFoldersThenFilesByTheColumnsValue) {
    using V = std::vector<std::string>;
    EXPECT_EQ(Sorted(kColumnFileName, false),
              (V{"..", "alpha", "zeta", "Apple.txt", "apple.txt", "big.bin"}));
    EXPECT_EQ(Sorted(kColumnFileName, true),
              (V{"..", "zeta", "alpha", "big.bin", "apple.txt", "Apple.txt"}));
    // Sizes as numbers: 9 < 300 < 20000 (as texts "20000" would come first).
    EXPECT_EQ(Sorted(kColumnSize, false),
              (V{"..", "alpha", "zeta", "Apple.txt", "apple.txt", "big.bin"}));
    EXPECT_EQ(Sorted(kColumnSize, true),
              (V{"..", "zeta", "alpha", "big.bin", "apple.txt", "Apple.txt"}));
    // "Dec 24 23:59" seen in June 2026 is last December: older than "Mar 1 12:00" of this year.
    EXPECT_EQ(Sorted(kColumnModified, false),
              (V{"..", "alpha", "zeta", "big.bin", "apple.txt", "Apple.txt"}));
}

TEST(RemoteRowOrder, DateKeys) {
    EXPECT_LT(ListingDateKey("Jan 3 2010", 2026, 6), ListingDateKey("Feb 1 2010", 2026, 6));
    EXPECT_LT(ListingDateKey("Jun 20 2025", 2026, 6), ListingDateKey("Jun 1 10:00", 2026, 6));
    EXPECT_LT(ListingDateKey("Jun 1 10:00", 2026, 6), ListingDateKey("Jun 1 10:01", 2026, 6));
    EXPECT_LT(ListingDateKey("Jul 1 10:00", 2026, 6), ListingDateKey("Jan 1 10:00", 2026, 6));
    for (const char* bad :
         {"", "Foo 1 2010", "Jan x 2010", "Jan 1", "Jan 1 25:00", "Jan 40 2010"}) {
        EXPECT_EQ(ListingDateKey(bad, 2026, 6), -1) << bad;
    }
}

}  // namespace
}  // namespace kovra::desktop
