/*
 * Maps the Attribs text onto nine boxes and the checked boxes back onto three octal digits.
 */
#include "PermissionDigits.h"

namespace kovra::desktop {

PermissionBoxes BoxesFromAttribs(std::string_view attribs) {
    constexpr std::string_view kLetters = "rwx";
    PermissionBoxes boxes{};
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const std::size_t at = i + 1;  // the first character is the kind
        // Only the exact letter counts: an "s" where "x" belongs leaves that execute box clear.
        boxes[i] = at < attribs.size() && attribs[at] == kLetters[i % 3];
    }
    return boxes;
}

std::string ModeDigits(const PermissionBoxes& boxes) {
    std::string digits;
    for (std::size_t group = 0; group < 3; ++group) {
        const int value = (boxes[group * 3] ? 4 : 0) + (boxes[group * 3 + 1] ? 2 : 0) +
                          (boxes[group * 3 + 2] ? 1 : 0);
        // Each group is 0 to 7, so "r-x" gives '5'.
        digits += static_cast<char>('0' + value);
    }
    return digits;
}

}  // namespace kovra::desktop
