#pragma once
// The listing layouts, one reader each. A reader looks at one line (its line end already
// removed) and says whether the line is an entry of its layout, a line of its layout that is no
// entry ("." and "..", headers), or not of its layout at all. Each starts with the cheapest test
// that rules a line out, since a listing's lines are tried against several.

#include <array>
#include <cstdint>
#include <string_view>

#include "core/RemoteEntry.h"

namespace kovra::listing {

enum class LineKind : std::uint8_t {
    kNoMatch,   // not of this layout
    kNotEntry,  // of this layout, and no entry: ".", "..", a header, a total
    kEntry,
};

struct LineReading {
    LineKind kind = LineKind::kNoMatch;
    RemoteEntry entry;
};

inline LineReading NotEntry() {
    return {LineKind::kNotEntry, {}};
}

// The reading of a line that names an entry of this kind: no match for an empty name, no entry
// for "." and "..", else an entry with the name, the kind and its ls letter; the layout adds the
// rest.
LineReading EntryNamed(std::string_view name, EntryKind kind);

// Single-line layouts, in the order a line with no history is tried (Unix first: most servers).
LineReading ReadUnixLine(std::string_view line);
LineReading ReadEplfLine(std::string_view line);
LineReading ReadDosLine(std::string_view line);
LineReading ReadNetWareLine(std::string_view line);
LineReading ReadOs2Line(std::string_view line);
LineReading ReadNumericModeLine(std::string_view line);
LineReading ReadVmsLine(std::string_view line);
LineReading ReadMvsDataSetLine(std::string_view line);
LineReading ReadMvsMemberLine(std::string_view line);

using LayoutReader = LineReading (*)(std::string_view);

inline constexpr std::array<LayoutReader, 9> kLayouts = {
    ReadUnixLine,        ReadEplfLine, ReadDosLine,        ReadNetWareLine,  ReadOs2Line,
    ReadNumericModeLine, ReadVmsLine,  ReadMvsDataSetLine, ReadMvsMemberLine};

// Lines that only make sense within a whole listing.

// What a header line says about the lines after it.
enum class Header : std::uint8_t {
    kNone,            // not a header
    kOther,           // "total 12", VMS "Directory ..." and "Total of ..."
    kMvsDataSets,     // "Volume Unit    Referred Ext Used Recfm Lrecl BlkSz Dsorg Dsname"
    kMvsMembers,      // " Name     VV.MM   Created       Changed      Size  Init   Mod   Id"
    kMvsLoadModules,  // " Name      Size     TTR   Alias-of AC ..."
};
Header HeaderOf(std::string_view line);

// A VMS entry whose name was too long for its column: the name alone ("NAME.EXT;1"), the rest on
// the next line. True for such a line.
bool IsVmsNameOnly(std::string_view line);
// The entry of a name-only VMS line whose details never came.
RemoteEntry VmsNameOnlyEntry(std::string_view nameLine);

// A member listed by its name alone, or a load module's line, under an MVS member header.
LineReading ReadMvsMemberNameLine(std::string_view line, Header membersHeader);

}  // namespace kovra::listing
