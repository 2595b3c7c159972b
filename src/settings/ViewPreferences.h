#pragma once
// The view preferences kept in gen.dat between runs: which toolbars and panes show, and how the
// local list is shown, sorted and which of its columns show. The file is the record itself: ten
// signed 32-bit little-endian integers, 40 bytes, no header.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "common/Status.h"

namespace kovra {

inline constexpr char kViewPreferencesFileName[] = "gen.dat";
inline constexpr std::size_t kViewPreferencesSize = 40;

struct ViewPreferences {
    std::int32_t standardToolbar = 1;  // visible when not 0
    std::int32_t quickConnectBar = 1;  // visible when not 0
    std::int32_t statusBar = 1;        // visible when not 0
    std::int32_t leftPane = 1;         // local drives and site manager; visible when not 0
    std::int32_t queuePane = 1;        // queue and logs; visible when not 0
    std::int32_t viewStyle = 3;        // 0 large icons, 1 small icons, 2 list, 3 details
    std::int32_t sortKey = 0;          // 0 name, 1 size, 2 type, 3 modified
    std::int32_t sortDirection = 0;    // 0 ascending, 1 descending
    std::int32_t sizeColumn = 1;       // "Size" column width = value x 70
    std::int32_t modifiedColumn = 1;   // "Modified" column width = value x 100

    bool operator==(const ViewPreferences&) const = default;
};

// The 40 bytes of the record, and the record from the first 40 bytes taken as they are.
std::array<std::uint8_t, kViewPreferencesSize> EncodeViewPreferences(const ViewPreferences& prefs);
ViewPreferences DecodeViewPreferences(const std::array<std::uint8_t, kViewPreferencesSize>& bytes);

// Reads dataFolder/gen.dat: its first 40 bytes, without any check of the values. Without the
// file, prefs gets the defaults. A file that cannot be read or holds fewer than 40 bytes also gives
// the defaults, with a warning; the next save replaces it, unless it is one that no save replaces
// (a named pipe, another user's file, one others can change: see AtomicFile.h). Never fails.
LoadReport ReadViewPreferences(const std::filesystem::path& dataFolder, ViewPreferences& prefs);

// Replaces gen.dat with the record's 40 bytes (atomically: a failed save leaves the old file).
Status SaveViewPreferences(const std::filesystem::path& dataFolder, const ViewPreferences& prefs);

// The menu commands' toggles. A visibility field (toolbars, status bar, panes): 1 becomes 0 and
// every other value 1. A column field: 0 becomes 1 and every other value 0.
std::int32_t ToggledVisibility(std::int32_t value);
std::int32_t ToggledColumn(std::int32_t value);

// What the menus and the local list make of the record.
inline bool Shown(std::int32_t visibility) {
    return visibility != 0;
}
inline bool ColumnChecked(std::int32_t column) {
    return column == 1;
}
inline int SizeColumnWidth(const ViewPreferences& prefs) {
    return prefs.sizeColumn * 70;
}
inline int ModifiedColumnWidth(const ViewPreferences& prefs) {
    return prefs.modifiedColumn * 100;
}
// The view style the local list takes: 4, like any value outside 0 to 3, shows large icons (and
// checks no view-style entry, as only 0 to 3 have one).
inline int ShownViewStyle(std::int32_t viewStyle) {
    return viewStyle >= 0 && viewStyle <= 3 ? viewStyle : 0;
}

}  // namespace kovra
