#pragma once
// Turns one line of a remote folder listing (Unix long-listing layout: permissions, link count,
// owner, group, size, month, day, time or year, name) into one entry of the folder, or into
// nothing. Free of display texts: the window, the command line, the recursive delete and the
// download walk all read listings through it and make what they show from the entry.

#include <optional>
#include <string_view>

#include "core/RemoteEntry.h"

namespace kovra {

// One listing line, as the server sent it (a trailing line end is ignored), to an entry; nothing
// for a line without a name (the "total" line, blank lines, lines of fewer fields), for ".", and
// for ".." unless its owner is "-" (then it is the parent row). The name is every byte after the
// single separator that ends the eighth field, so blanks, commas and quotes in names survive; a
// link's name stops before " -> " and what follows is its target. A size field that is not a
// whole decimal number of at least 0 gives no size.
std::optional<RemoteEntry> ParseListingLine(std::string_view line);

// The three date fields of a listing line: "Jun" "20" "14:24" (kMinute, no year), "Jun" "20"
// "14:24:05" (kSecond, no year) or "Jun" "20" "2010" (kDay). Month names are the English
// three-letter ones as ls writes them; anything else gives Precision::kNone.
RemoteTime ParseListingTime(std::string_view month, std::string_view day,
                            std::string_view timeOrYear);

}  // namespace kovra
