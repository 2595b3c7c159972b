#pragma once
// Turns one line of a remote folder listing (Unix long-listing layout: permissions, link count,
// owner, group, size, month, day, time or year, name) into one row of the remote list, or into
// nothing. Free of window code: the window, the recursive delete and the download walk all read
// listings through it, and the window resolves the row's image kind to a picture itself.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kovra {

// Which picture a row shows; the window maps it to an image number.
enum class ListingImage {
    kParent,  // the parent-folder row ".."
    kFolder,  // the folder icon
    kFile,    // the file icon that belongs to the row's name (chosen by its extension)
};

// Positions of the column texts in ListingRow::columns. Other parts of the program read rows
// back by these positions.
enum ListingColumn : std::size_t {
    kColumnFileName = 0,  // the name, used to change folder, rename, chmod and transfer
    kColumnSize = 1,      // "n b" or "n KB"; empty for a folder
    kColumnUser = 2,
    kColumnGroup = 3,
    kColumnModified = 4,   // month, day and time or year, joined by single spaces
    kColumnAttribs = 5,    // the whole permissions field; its first character is the kind
    kColumnByteCount = 6,  // hidden: the size field exactly as received
};

inline constexpr std::size_t kListingColumnCount = 7;

// Captions of the seven columns; the byte-count column is hidden and has none.
inline constexpr std::array<std::string_view, kListingColumnCount> kListingColumnCaptions = {
    "File Name", "Size", "User", "Group", "Modified", "Attribs", ""};

struct ListingRow {
    std::string caption;  // the row's own text: the name, same as columns[kColumnFileName]
    char kind = '\0';     // first character of the permissions field; 'd' is a folder
    ListingImage image = ListingImage::kFile;
    std::array<std::string, kListingColumnCount> columns;
    // The size field read as a decimal 64-bit number; empty when it is not one.
    std::optional<std::int64_t> byteSize;
};

// One listing line, as the server sent it (a trailing line end is ignored), to a row; nothing for
// a line without a name (the "total" line, blank lines, lines of fewer fields), for ".", and for
// ".." unless its owner is "-". The name is every byte after the single separator that ends the
// eighth field, so blanks, commas and quotes in names survive; a link's name stops before " -> ".
std::optional<ListingRow> ParseListingLine(std::string_view line);

}  // namespace kovra
