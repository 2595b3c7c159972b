#pragma once
// The permissions panel apart from its check boxes: which boxes a row's permission text checks,
// and the three octal digits the checked boxes make.

#include <array>
#include <string>
#include <string_view>

namespace kovra::desktop {

// Owner read, write, execute; group read, write, execute; other read, write, execute.
using PermissionBoxes = std::array<bool, 9>;

// From the "Attribs" text (e.g. "drwxr-x---"): the characters after the kind, in box order. A box
// is checked when its character is r, w or x in its place; a missing character leaves it clear.
PermissionBoxes BoxesFromAttribs(std::string_view attribs);

// Owner, group and other digit: 4 read + 2 write + 1 execute ("644", "700", "000").
std::string ModeDigits(const PermissionBoxes& boxes);

}  // namespace kovra::desktop
