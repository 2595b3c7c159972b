#include "ProgressBarRule.h"

#include <algorithm>

namespace kovra::desktop {

BarArea ProgressBarArea(int cellWidth, int cellHeight) {
    return {1, 2, std::max(1, cellWidth - 1), std::max(2, cellHeight - 2)};
}

int ProgressBarFill(int areaWidth, int percent) {
    if (areaWidth <= 0) {
        return 0;
    }
    const long long fill = static_cast<long long>(areaWidth) * std::clamp(percent, 0, 100) / 100;
    return static_cast<int>(fill);
}

std::optional<BarColour> ProgressBarColumn(int areaWidth, int percent, int x) {
    if (x < 0 || x >= areaWidth) {
        return std::nullopt;
    }
    if (x < ProgressBarFill(areaWidth, percent)) {
        // Brightest one column left of the right side, darker by one step per column further
        // left, wrapping every 256 columns; the rightmost column (only reached at 100%) is black.
        const int fromRight = areaWidth - 1 - x;
        return BarColour{0, static_cast<std::uint8_t>((256 - fromRight % 256) % 256), 0};
    }
    // The edge is drawn first, so the bar covers it where it reaches.
    if (x == 0) {
        return kEdgeShadow;
    }
    if (x == 1) {
        return kEdgeDarkShadow;
    }
    return std::nullopt;
}

}  // namespace kovra::desktop
