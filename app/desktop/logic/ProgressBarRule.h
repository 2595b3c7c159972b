#pragma once
// Which pixel of the queue's progress cell gets which colour, apart from any painter: the bar sits
// in the cell shrunk by 1 pixel left and right and 2 at the top and bottom, with a sunken edge on
// its left side, and fills its leftmost columns with a green ramp that ends black at 100%.

#include <cstdint>
#include <optional>

namespace kovra::desktop {

struct BarColour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    constexpr bool operator==(const BarColour&) const = default;
};

// The painted area within a cell of that size; right and bottom are exclusive.
struct BarArea {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right > left ? right - left : 0; }
    int Height() const { return bottom > top ? bottom - top : 0; }
};
BarArea ProgressBarArea(int cellWidth, int cellHeight);

// How many pixel columns of an area that wide the percentage fills (truncated).
int ProgressBarFill(int areaWidth, int percent);

// The colour of pixel column x of the area (0 is its left side) at that percentage: every row of
// the area's column gets it. Nothing when the column shows the cell's background.
std::optional<BarColour> ProgressBarColumn(int areaWidth, int percent, int x);

// The two columns of the sunken edge, outer first: they show where the bar does not reach.
inline constexpr BarColour kEdgeShadow{160, 160, 160};
inline constexpr BarColour kEdgeDarkShadow{105, 105, 105};

}  // namespace kovra::desktop
