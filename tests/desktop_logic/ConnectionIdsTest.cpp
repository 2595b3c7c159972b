/*
 * Draws connection ids from fixed-seed std::mt19937 engines so each run sees the same sequence. It
 * checks that plain ids use only the characters 3 to 6 at the set length, and that distinct ids
 * skip every id already open until none remain.
 */
#include <gtest/gtest.h>

#include <set>

#include "ConnectionIds.h"

namespace kovra::desktop {
namespace {

TEST(ConnectionIds, FiveCharactersFromTheFourDrawnPositions) {
    std::mt19937 random(7);
    std::set<char> seen;
    for (int i = 0; i < 500; ++i) {
        const std::string id = MakeConnectionId(random);
        ASSERT_EQ(id.size(), kConnectionIdLength);
        for (char c : id) {
            ASSERT_NE(std::string("3456").find(c), std::string::npos) << id;
            seen.insert(c);
        }
    }
    EXPECT_EQ(seen, (std::set<char>{'3', '4', '5', '6'}));
}

TEST(ConnectionIds, NeverOneThatAnOpenWindowHas) {
    std::mt19937 random(1);
    std::vector<std::string> open;
    // Every one of the 1024 ids, each distinct from all before it.
    for (int i = 0; i < 1024; ++i) {
        const auto id = MakeDistinctConnectionId(random, open);
        ASSERT_TRUE(id.has_value()) << "after " << i;
        ASSERT_EQ(std::find(open.begin(), open.end(), *id), open.end()) << *id;
        open.push_back(*id);
    }
    // Once every id is open, the next request must give an empty optional instead of repeating
    // one.
    EXPECT_FALSE(MakeDistinctConnectionId(random, open).has_value());
}

}  // namespace
}  // namespace kovra::desktop
