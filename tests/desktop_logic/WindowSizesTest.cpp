/*
 * Checks the window size rules: the first frame at four fifths of the available area, centred and
 * widened for its toolbars, and the first pane split. It also covers how new connection windows
 * open and are kept inside the area, and how column widths set by the user are kept and chosen.
 */
#include "WindowSizes.h"

#include <gtest/gtest.h>

#include <ostream>

namespace kovra::desktop {

// Lets gtest print a Box in failure messages. It sits in Box's namespace so that
// argument-dependent lookup finds it.
void PrintTo(const Box& box, std::ostream* out) {
    *out << box.width << "x" << box.height << "+" << box.x << "+" << box.y;
}

namespace {

struct FrameCase {
    Box available;
    Box frame;
};

class FirstFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FirstFrame, TakesFourFifthsOfTheAvailableAreaCentred) {
    EXPECT_EQ(FirstFrameGeometry(GetParam().available), GetParam().frame);
}

// Sizes are cut to whole pixels: 1856 * 0.8 = 1484.8 gives 1484, and x = 64 + (1856 - 1484) / 2 =
// 250.
INSTANTIATE_TEST_SUITE_P(Screens, FirstFrame,
                         ::testing::Values(FrameCase{{0, 0, 1280, 900}, {128, 90, 1024, 720}},
                                           // A panel on the left and one on top.
                                           FrameCase{{64, 32, 1856, 1048}, {250, 137, 1484, 838}},
                                           FrameCase{{0, 0, 800, 600}, {80, 60, 640, 480}},
                                           // A second screen to the right of the first.
                                           FrameCase{{1920, 0, 1280, 1024},
                                                     {2048, 102, 1024, 819}}));

// The quick-connect bar keeps its button in sight on a small screen.
TEST(FirstFrame, IsWideEnoughForItsToolbarsWhereTheScreenIs) {
    // Four fifths of 1024 is 819, below the 886 asked for, so the width is raised to 886 and
    // centred at (1024 - 886) / 2 = 69. On an 800-wide screen it is held to the screen's width.
    EXPECT_EQ(FirstFrameGeometry({0, 0, 1024, 768}, 886), (Box{69, 77, 886, 614}));
    EXPECT_EQ(FirstFrameGeometry({0, 0, 800, 600}, 886), (Box{0, 60, 800, 480}));
    EXPECT_EQ(FirstFrameGeometry({0, 0, 1280, 900}, 886), (Box{128, 90, 1024, 720}));
}

TEST(FirstPanes, TheWindowAreaTakesMostOfTheFrame) {
    // The width splits 30/70 and the height 80/20: 1024 * 0.3 = 307.2 gives 307, leaving 717.
    EXPECT_EQ(FirstPaneSizes(1024, 720), (PaneSizes{307, 717, 576, 144}));
    EXPECT_EQ(FirstPaneSizes(640, 480), (PaneSizes{192, 448, 384, 96}));
}

TEST(NewConnectionWindow, TheOnlyOneOpensMaximised) {
    // A lone window opens maximised. Its normal size is what it asks for, held to the area: width
    // 650 and height min(480, 400).
    const NewWindowSize size = NewConnectionWindowSize(1, false, 700, 400, 650, 480);
    EXPECT_TRUE(size.maximised);
    EXPECT_EQ(size.width, 650);  // what it comes back to
    EXPECT_EQ(size.height, 400);
    EXPECT_TRUE(NewConnectionWindowSize(0, false, 700, 400, 650, 480).maximised);
}

TEST(NewConnectionWindow, JoinsAMaximisedOneInFront) {
    EXPECT_TRUE(NewConnectionWindowSize(3, true, 900, 700, 650, 480).maximised);
}

TEST(NewConnectionWindow, OthersOpenAtTheSizeTheyWantAsFarAsTheAreaHoldsIt) {
    NewWindowSize size = NewConnectionWindowSize(2, false, 900, 700, 650, 480);
    EXPECT_FALSE(size.maximised);
    EXPECT_EQ(size.width, 650);
    EXPECT_EQ(size.height, 480);
    size = NewConnectionWindowSize(3, false, 600, 400, 650, 480);
    EXPECT_FALSE(size.maximised);
    EXPECT_EQ(size.width, 600);
    EXPECT_EQ(size.height, 400);
}

TEST(NewConnectionWindow, IsMovedInsideTheArea) {
    // A box past the right or bottom edge is moved back until its far edge meets the area's (800 -
    // 600 = 200). A box larger than the area goes to the corner at its own size.
    EXPECT_EQ(KeptInside({300, 200, 600, 400}, 800, 500), (Box{200, 100, 600, 400}));
    EXPECT_EQ(KeptInside({10, 20, 600, 400}, 800, 500), (Box{10, 20, 600, 400}));
    EXPECT_EQ(KeptInside({300, 200, 900, 600}, 800, 500), (Box{0, 0, 900, 600}));
}

TEST(ColumnWidth, TheUserSetWidthWinsOverTheFirst) {
    // Zero, negative and out-of-range entries all count as unset, so the given width is used.
    const std::vector<int> set = {0, 260, -5};
    EXPECT_EQ(ChosenWidth(set, 0, 120), 120);
    EXPECT_EQ(ChosenWidth(set, 1, 120), 260);
    EXPECT_EQ(ChosenWidth(set, 2, 120), 120);
    EXPECT_EQ(ChosenWidth(set, 3, 120), 120);
    EXPECT_EQ(ChosenWidth(set, -1, 120), 120);
    EXPECT_EQ(ChosenWidth({}, 0, 96), 96);
}

TEST(ColumnWidth, KeptWidthsGrowTheListAndLeaveTheOthersUnset) {
    std::vector<int> set;
    // Keeping a width past the end pads the list with zeros, the unset value.
    KeepUserWidth(set, 2, 150);
    EXPECT_EQ(set, (std::vector<int>{0, 0, 150}));
    KeepUserWidth(set, 0, 90);
    KeepUserWidth(set, 2, 170);
    EXPECT_EQ(set, (std::vector<int>{90, 0, 170}));
    KeepUserWidth(set, 1, 0);  // a hidden column is no width
    // A negative column leaves the list as it was.
    KeepUserWidth(set, -1, 80);
    EXPECT_EQ(set, (std::vector<int>{90, 0, 170}));
}

}  // namespace
}  // namespace kovra::desktop
