#include <algorithm>

#include <gtest/gtest.h>

#include "LocalOrder.h"

namespace kovra::desktop {
namespace {

constexpr std::int64_t kGiB = 1024LL * 1024 * 1024;
constexpr std::int64_t kJan31At2359 = 1706745540;  // 2024-01-31 23:59 UTC
constexpr std::int64_t kFeb1At0000 = 1706745600;   // 2024-02-01 00:00 UTC

LocalEntry Entry(const std::string& name, std::int64_t size, std::int64_t modified,
                 bool folder = false) {
    LocalEntry entry;
    entry.name = name;
    entry.path = "/data/" + name;
    entry.folder = folder;
    entry.size = size;
    entry.modified = modified;
    return entry;
}

// The rows in the order the list shows them for a key and direction.
std::vector<std::string> Sorted(int key, int direction) {
    std::vector<LocalEntry> entries = {
        Entry("beta.iso", 5 * kGiB, kJan31At2359),      // past 4 GiB: would wrap in 32 bits
        Entry("Alpha", 0, kFeb1At0000 + 60, true),      // a folder stays among the files
        Entry("alpha.txt", 2 * kGiB - 1, kFeb1At0000),  // "01/02" after "31/01" as text
        Entry("_under", 4 * kGiB + 1, 100),
        Entry("Zeta", 10, kJan31At2359 - 86400 * 40),
        Entry("zz", 10, kFeb1At0000),
    };
    std::stable_sort(entries.begin(), entries.end(), [&](const LocalEntry& a, const LocalEntry& b) {
        return LocalCompare(a, b, key, direction) < 0;
    });
    std::vector<std::string> names;
    for (const auto& entry : entries) {
        names.push_back(entry.name);
    }
    return names;
}

using Names = std::vector<std::string>;

TEST(LocalOrder, EveryKeyAndDirection) {
    // Names: A to Z folded, "_" (0x5f) after the folded letters' uppercase range but before "a".
    EXPECT_EQ(Sorted(0, 0), (Names{"_under", "Alpha", "alpha.txt", "beta.iso", "Zeta", "zz"}));
    EXPECT_EQ(Sorted(0, 1), (Names{"zz", "Zeta", "beta.iso", "alpha.txt", "Alpha", "_under"}));
    // Sizes: ascending smallest first; equal sizes keep their order (stable) in both directions.
    const Names bySize = {"Alpha", "Zeta", "zz", "alpha.txt", "_under", "beta.iso"};
    const Names bySizeDown = {"beta.iso", "_under", "alpha.txt", "Zeta", "zz", "Alpha"};
    EXPECT_EQ(Sorted(1, 0), bySize);
    EXPECT_EQ(Sorted(1, 1), bySizeDown);
    EXPECT_EQ(Sorted(2, 0), bySize);
    EXPECT_EQ(Sorted(2, 1), bySizeDown);
    // Times as times: Jan 31 23:59 before Feb 1 00:00; equal times keep their order.
    EXPECT_EQ(Sorted(3, 0), (Names{"_under", "Zeta", "beta.iso", "alpha.txt", "zz", "Alpha"}));
    EXPECT_EQ(Sorted(3, 1), (Names{"Alpha", "alpha.txt", "zz", "beta.iso", "Zeta", "_under"}));
    // Any direction but 1 reads as ascending; a key out of range orders by name.
    EXPECT_EQ(Sorted(1, 7), bySize);
    EXPECT_EQ(Sorted(9, 0), Sorted(0, 0));
}

TEST(LocalOrder, CompareSignsAndTies) {
    const LocalEntry small = Entry("b", 1, kFeb1At0000);
    const LocalEntry huge = Entry("B", 3 * kGiB, kJan31At2359);
    EXPECT_EQ(LocalCompare(small, huge, 0, 0), 0);  // case folded for A to Z only
    EXPECT_LT(LocalCompare(small, huge, 1, 0), 0);
    EXPECT_GT(LocalCompare(small, huge, 1, 1), 0);
    EXPECT_GT(LocalCompare(small, huge, 3, 0), 0);
    EXPECT_LT(LocalCompare(small, huge, 3, 1), 0);
    EXPECT_EQ(LocalCompare(small, Entry("other", 1, kFeb1At0000), 1, 0), 0);
    EXPECT_EQ(LocalCompare(small, Entry("other", 1, kFeb1At0000), 3, 1), 0);
    // Bytes past ASCII compare by value and are not folded.
    EXPECT_LT(LocalCompare(Entry("z", 0, 0), Entry("\xc3\x89t\xc3\xa9", 0, 0), 0, 0), 0);
    EXPECT_LT(LocalCompare(Entry("ab", 0, 0), Entry("ABC", 0, 0), 0, 0), 0);
}

TEST(LocalOrder, ColumnHeaderPicksTheKey) {
    const std::tuple<int, int, int> cases[] = {
        {0, 3, 0}, {1, 0, 1}, {2, 0, 3}, {3, 2, 2}, {-1, 1, 1}, {7, 3, 3},
    };
    for (const auto& [column, current, key] : cases) {
        EXPECT_EQ(SortKeyForColumn(column, current), key) << column << " " << current;
    }
}

}  // namespace
}  // namespace kovra::desktop
