#include <gtest/gtest.h>

#include "ProgressBarRule.h"

namespace kovra::desktop {
namespace {

constexpr BarColour Green(int intensity) {
    return BarColour{0, static_cast<std::uint8_t>(intensity), 0};
}

TEST(ProgressBarRule, AreaIsTheCellShrunkOneSideTwoTopAndBottom) {
    const BarArea area = ProgressBarArea(102, 20);
    EXPECT_EQ(area.left, 1);
    EXPECT_EQ(area.right, 101);
    EXPECT_EQ(area.top, 2);
    EXPECT_EQ(area.bottom, 18);
    EXPECT_EQ(area.Width(), 100);
    EXPECT_EQ(area.Height(), 16);
    EXPECT_EQ(ProgressBarArea(1, 3).Width(), 0);
    EXPECT_EQ(ProgressBarArea(1, 3).Height(), 0);
}

TEST(ProgressBarRule, FillIsTruncated) {
    const struct {
        int width, percent, fill;
    } cases[] = {{100, 0, 0},  {100, 1, 1},     {100, 50, 50}, {100, 100, 100},
                 {99, 50, 49}, {33, 3, 0},      {33, 4, 1},    {298, 100, 298},
                 {0, 100, 0},  {100, 150, 100}, {100, -5, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(ProgressBarFill(c.width, c.percent), c.fill) << c.width << " " << c.percent;
    }
}

TEST(ProgressBarRule, EmptyBarShowsOnlyTheSunkenEdge) {
    EXPECT_EQ(ProgressBarColumn(100, 0, 0), kEdgeShadow);
    EXPECT_EQ(ProgressBarColumn(100, 0, 1), kEdgeDarkShadow);
    for (int x = 2; x < 100; ++x) {
        EXPECT_FALSE(ProgressBarColumn(100, 0, x).has_value()) << x;
    }
    EXPECT_FALSE(ProgressBarColumn(100, 0, -1).has_value());
    EXPECT_FALSE(ProgressBarColumn(100, 0, 100).has_value());
}

TEST(ProgressBarRule, OnePixelCoversTheOuterEdgeColumn) {
    // Area 100, 1%: column 0 is 99 from the right side: 256 - 99.
    EXPECT_EQ(ProgressBarColumn(100, 1, 0), Green(157));
    EXPECT_EQ(ProgressBarColumn(100, 1, 1), kEdgeDarkShadow);
    EXPECT_FALSE(ProgressBarColumn(100, 1, 2).has_value());
}

TEST(ProgressBarRule, RampDarkensLeftwardsFromTheRightSide) {
    // At 50% of 100 the filled columns keep the intensity they have at 100%.
    for (int x = 0; x < 50; ++x) {
        EXPECT_EQ(ProgressBarColumn(100, 50, x), Green(256 - (99 - x))) << x;
    }
    EXPECT_FALSE(ProgressBarColumn(100, 50, 50).has_value());
}

TEST(ProgressBarRule, FullBarEndsBlackAfterBrightestGreen) {
    EXPECT_EQ(ProgressBarColumn(100, 100, 99), (BarColour{0, 0, 0}));
    EXPECT_EQ(ProgressBarColumn(100, 100, 98), Green(255));
    EXPECT_EQ(ProgressBarColumn(100, 100, 97), Green(254));
    // 99% of 100 stops short of the black column.
    EXPECT_EQ(ProgressBarColumn(100, 99, 98), Green(255));
    EXPECT_FALSE(ProgressBarColumn(100, 99, 99).has_value());
}

TEST(ProgressBarRule, RampWrapsEvery256Columns) {
    const int width = 300;
    // 256 columns from the right side wraps back to 0, 257 to 255.
    EXPECT_EQ(ProgressBarColumn(width, 100, width - 1 - 256), Green(0));
    EXPECT_EQ(ProgressBarColumn(width, 100, width - 1 - 257), Green(255));
    EXPECT_EQ(ProgressBarColumn(width, 100, 0), Green((256 - 299 % 256) % 256));
    EXPECT_EQ(ProgressBarColumn(width, 100, 0), Green(213));
}

}  // namespace
}  // namespace kovra::desktop
