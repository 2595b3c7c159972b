#include <gtest/gtest.h>

#include "PermissionDigits.h"

namespace kovra::desktop {
namespace {

PermissionBoxes Boxes(const char* pattern) {  // nine of 'x' (checked) or '.'
    PermissionBoxes boxes{};
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        boxes[i] = pattern[i] == 'x';
    }
    return boxes;
}

TEST(PermissionDigits, DigitsOfTheCheckedBoxes) {
    const std::pair<const char*, const char*> cases[] = {
        {"xxx......", "700"}, {".........", "000"}, {"..x......", "100"},
        {"xx.x..x..", "644"}, {"xxxxxxxxx", "777"}, {"x.x.x.x.x", "525"},
    };
    for (const auto& [pattern, digits] : cases) {
        EXPECT_EQ(ModeDigits(Boxes(pattern)), digits) << pattern;
    }
}

TEST(PermissionDigits, BoxesFromTheRowsPermissionText) {
    const std::pair<const char*, const char*> cases[] = {
        {"drwxr-x---", "xxxx.x..."}, {"-rw-r--r--", "xx.x..x.."},
        {"-rwsr-xr-t", "xx.x.xx.."},  // s and t are not x
        {"drw", "xx......."},         // too short: the rest stays clear
        {"", "........."},           {"-xwr------", ".x......."},  // only w stands in its place
    };
    for (const auto& [attribs, pattern] : cases) {
        EXPECT_EQ(BoxesFromAttribs(attribs), Boxes(pattern)) << attribs;
    }
}

TEST(PermissionDigits, RoundTripOfEveryMode) {
    for (int mode = 0; mode < 512; ++mode) {
        std::string attribs = "-";
        for (int bit = 8; bit >= 0; --bit) {
            attribs += (mode >> bit) & 1 ? "rwx"[(8 - bit) % 3] : '-';
        }
        char expected[4];
        std::snprintf(expected, sizeof expected, "%o%o%o", (mode >> 6) & 7, (mode >> 3) & 7,
                      mode & 7);
        EXPECT_EQ(ModeDigits(BoxesFromAttribs(attribs)), expected) << attribs;
    }
}

}  // namespace
}  // namespace kovra::desktop
