#pragma once
// Turns one line of a remote folder listing into one entry of the folder, or into nothing.
// Free of display texts: the window, the command line, the recursive delete and the download
// walk all read listings through it (or through ListingReader, for whole listings) and make what
// they show from the entry.

#include <optional>
#include <string_view>

#include "core/RemoteEntry.h"

namespace kovra {

// One listing line, as the server sent it (a trailing line end is ignored), to an entry; nothing
// for a line that fits no layout, for headers and totals, for "." and for "..", except a Unix
// ".." whose owner is "-" (then it is the parent row).
//
// Layouts read: Unix long listings and their variants (no group, blanks in owner or group, units
// on sizes, numeric dates, device numbers, NetPresenz, VShell, Windows CE), numeric stat fields,
// MS-DOS/IIS, EPLF, NetWare, OS/2, VMS, and MVS data sets and members. In the standard Unix line
// the name is every byte after the single separator that ends the eighth field, so blanks,
// commas and quotes in names survive; a link's name stops before " -> " and what follows is its
// target. A size field that is not a byte count gives no size and is kept in unreadSize. Layouts
// that write no type letter get the letter of their entry's kind ('d' for folders, '-' files).
std::optional<RemoteEntry> ParseListingLine(std::string_view line);

// The three date fields of a Unix listing line: "Jun" "20" "14:24" (kMinute, no year), "Jun" "20"
// "14:24:05" (kSecond, no year) or "Jun" "20" "2010" (kDay). Month names are the English
// three-letter ones as ls writes them; anything else gives Precision::kNone.
RemoteTime ParseListingTime(std::string_view month, std::string_view day,
                            std::string_view timeOrYear);

}  // namespace kovra
