#pragma once
// Turns one line of a machine listing (MLSD, RFC 3659: "fact=value;fact=value; name") into one
// entry of the folder. Facts are read whatever their case; the name is every byte after the blank
// that ends the facts, blanks and all, so no name is ever ambiguous.

#include <optional>
#include <string_view>

#include "core/RemoteEntry.h"

namespace kovra {

struct MlsdLine {
    std::optional<RemoteEntry> entry;
    // Set when the line is no entry and not one of the lines a listing may hold besides its
    // entries (the folder itself and its parent, "." and "..", a blank line).
    bool unreadable = false;
};

// type=file/dir/OS.unix=slink:TARGET/OS.unix=symlink (other types are kOther), size or sizd,
// modify (UTC, YYYYMMDDHHMMSS with or without fractions), UNIX.mode ("0755", "755" or "0o755";
// shown as "drwxr-xr-x"),
// UNIX.owner/UNIX.group or, without them, UNIX.uid/UNIX.gid. type=cdir and type=pdir give no
// entry. A fact list without its trailing ';' reads the same.
MlsdLine ParseMlsdLine(std::string_view line);

// "YYYYMMDDHHMMSS" with an optional ".fraction" as a UTC time to the second; Precision::kNone
// when the text is not one.
RemoteTime ParseMlsdTime(std::string_view text);

}  // namespace kovra
