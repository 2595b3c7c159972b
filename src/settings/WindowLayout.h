#pragma once
// The frame's size and place, its splitters' positions and the list column widths the user set,
// kept in window.ini beside the other settings files. The frame's and splitters' values are the
// windows' own state records, kept here as opaque bytes. The file is an INI file as Qt's QSettings
// writes it: a [frame] section with the keys geometry, leftSplitter and bottomSplitter, each
// "@ByteArray(...)" with C-style escapes, and localColumns and remoteColumns, each a width in
// pixels per column separated by blanks (0 for a column the user never sized). It is read and
// written as the other settings files are (see AtomicFile.h): never through a named pipe or a file
// another user could have changed.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/Status.h"

namespace kovra {

inline constexpr char kWindowLayoutFileName[] = "window.ini";

struct WindowLayout {
    std::optional<std::string> geometry;
    std::optional<std::string> leftSplitter;
    std::optional<std::string> bottomSplitter;
    // Per column of the local list's details view and of the remote lists, in column order: the
    // width the user gave it, 0 when none. Empty when none was ever set.
    std::vector<int> localColumns;
    std::vector<int> remoteColumns;

    bool operator==(const WindowLayout&) const = default;
};

// The layout in an INI text; a value that cannot be decoded is left out with a warning (a file
// older than the column widths simply has none).
WindowLayout ParseWindowLayout(const std::string& text, std::vector<std::string>& warnings);
// The INI text of the layout; values that are not set are left out.
std::string FormatWindowLayout(const WindowLayout& layout);

// Reads dataFolder/window.ini. Without the file the layout is empty. A file that cannot be read
// gives an empty layout and the error: the caller must then not save over it.
LoadReport ReadWindowLayout(const std::filesystem::path& dataFolder, WindowLayout& layout);

// Replaces window.ini with the layout (atomically).
Status SaveWindowLayout(const std::filesystem::path& dataFolder, const WindowLayout& layout);

}  // namespace kovra
