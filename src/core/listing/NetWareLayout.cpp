// Novell NetWare: type, rights in brackets, owner, size, Unix-style date, name.
//   d [R----F--] supervisor            512       Jan 16 18:53    login
//   - [R----F--] rhesus             214059       Oct 20 15:27    cx.exe
// The name column is padded, so the name starts after the blanks that follow the date.

#include <string_view>

#include "core/ListingParser.h"
#include "core/listing/ListingFields.h"
#include "core/listing/ListingLayouts.h"

namespace kovra::listing {

LineReading ReadNetWareLine(std::string_view line) {
    if (line.size() < 4 || (line[0] != 'd' && line[0] != '-') || line[1] != ' ') {
        return {};
    }
    const BlankFields f(line);
    if (f.Count() < 7 || f[0].size() != 1 || f[1].size() < 3 || f[1].front() != '[' ||
        f[1].back() != ']') {
        return {};
    }
    // The owner may hold blanks: the date is found from the left, the size stands before it.
    for (std::size_t k = 4; k + 2 < f.Count(); ++k) {
        const RemoteTime time = ParseListingTime(f[k], f[k + 1], f[k + 2]);
        if (time.precision == RemoteTime::Precision::kNone) {
            continue;
        }
        const auto size = ByteCount(f[k - 1]);
        const std::string_view name = AfterBlanks(line, f.End(k + 2));
        if (!size) {
            return {};
        }
        LineReading reading =
            EntryNamed(name, line[0] == 'd' ? EntryKind::kFolder : EntryKind::kFile);
        if (reading.kind != LineKind::kEntry) {
            return reading;
        }
        RemoteEntry& entry = reading.entry;
        entry.size = size;
        entry.modified = time;
        entry.permissions.assign(f[1]);
        entry.owner.assign(f.Span(2, k - 2));
        return reading;
    }
    return {};
}

}  // namespace kovra::listing
