/*
 * Computes the first sizes of the frame, its panes and new connection windows as shares of the
 * space they get, with integer division truncating each share. It also keeps the column widths the
 * user set in a vector where 0 means none.
 */
#include "WindowSizes.h"

#include <algorithm>
#include <cstddef>

namespace kovra::desktop {

Box FirstFrameGeometry(const Box& available, int leastWidth) {
    Box frame;
    // Example: an area 1000 wide with leastWidth 900 gives min(max(800, 900), 1000) = 900, placed
    // at x + 50.
    frame.width = std::min(std::max(available.width * 4 / 5, leastWidth), available.width);
    frame.height = available.height * 4 / 5;
    frame.x = available.x + (available.width - frame.width) / 2;
    frame.y = available.y + (available.height - frame.height) / 2;
    return frame;
}

PaneSizes FirstPaneSizes(int width, int height) {
    PaneSizes panes;
    panes.left = width * 3 / 10;
    // Takes the rest rather than 70 %, so the two add up exactly: width 1001 gives 300 and 701.
    panes.windows = width - panes.left;
    panes.bottom = height / 5;
    panes.top = height - panes.bottom;
    return panes;
}

NewWindowSize NewConnectionWindowSize(int openWindows, bool frontMaximised, int areaWidth,
                                      int areaHeight, int wantedWidth, int wantedHeight) {
    NewWindowSize size;
    size.maximised = openWindows <= 1 || frontMaximised;
    size.width = std::max(0, std::min(wantedWidth, areaWidth));
    size.height = std::max(0, std::min(wantedHeight, areaHeight));
    return size;
}

Box KeptInside(const Box& window, int areaWidth, int areaHeight) {
    Box kept = window;
    kept.x = std::max(0, std::min(window.x, areaWidth - window.width));
    kept.y = std::max(0, std::min(window.y, areaHeight - window.height));
    return kept;
}

int ChosenWidth(const std::vector<int>& userSet, int column, int first) {
    if (column < 0 || static_cast<std::size_t>(column) >= userSet.size()) {
        return first;
    }
    const int set = userSet[static_cast<std::size_t>(column)];
    return set > 0 ? set : first;
}

void KeepUserWidth(std::vector<int>& userSet, int column, int width) {
    if (column < 0 || width <= 0) {
        return;
    }
    const auto at = static_cast<std::size_t>(column);
    if (userSet.size() <= at) {
        // Columns skipped over get 0, which ChosenWidth reads as unset.
        userSet.resize(at + 1, 0);
    }
    userSet[at] = width;
}

}  // namespace kovra::desktop
