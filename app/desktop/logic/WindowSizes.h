#pragma once
// The sizes windows open with before the user sized them: the frame on its first start, a new
// connection window in the frame's window area, and the list columns' widths.

#include <vector>

namespace kovra::desktop {

struct Box {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const Box&) const = default;
};

// Without a saved geometry the frame takes 80 % of the width and of the height of the screen's
// available area, centred in it; on a small screen at least leastWidth (its toolbars' width), as
// far as the area holds it.
Box FirstFrameGeometry(const Box& available, int leastWidth = 0);

// The frame's panes on its first start, as shares of its size: the local and site pane takes 30 %
// of the width beside the window area, the queue and log pane 20 % of the height below them.
struct PaneSizes {
    int left = 0;
    int windows = 0;
    int top = 0;
    int bottom = 0;

    bool operator==(const PaneSizes&) const = default;
};
PaneSizes FirstPaneSizes(int width, int height);

// A new connection window: maximised when it is the only one or the one in front was maximised
// (the others then show as tabs), else shown at the size it wants (room for its rows and columns)
// as far as the window area holds it; the size is also the one a maximised window comes back to.
struct NewWindowSize {
    bool maximised = false;
    int width = 0;
    int height = 0;
};
NewWindowSize NewConnectionWindowSize(int openWindows, bool frontMaximised, int areaWidth,
                                      int areaHeight, int wantedWidth, int wantedHeight);

// The window moved as little as it takes to lie inside the area (its top left corner first, when
// it is larger).
Box KeptInside(const Box& window, int areaWidth, int areaHeight);

// The rows a new connection window's list shows at least.
inline constexpr int kFirstListRows = 15;

// A list column's width: the one the user set (above 0) where there is one, else its first.
int ChosenWidth(const std::vector<int>& userSet, int column, int first);
// Keeps the width the user set for the column; the list grows to hold it.
void KeepUserWidth(std::vector<int>& userSet, int column, int width);

}  // namespace kovra::desktop
