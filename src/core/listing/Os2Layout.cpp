// OS/2: size, attributes ("DIR" for a folder, "A" and others, or none), date "MM-DD-YY" (years
// from 2000 as 100 and more: "103" is 2003), time, name.
//        0           DIR   05-12-97   16:44  PSFONTS
//    36611      A    04-23-103  10:57  OS2 test1.file
// The name column is padded, so the name starts after the blanks that follow the time.

#include <string_view>

#include "core/listing/ListingFields.h"
#include "core/listing/ListingLayouts.h"

namespace kovra::listing {
namespace {

constexpr std::size_t kMostAttributeFields = 2;

bool IsAttributes(std::string_view text) {
    if (text.size() > 4) {
        return false;
    }
    for (const char c : text) {
        if (c < 'A' || c > 'Z') {
            return false;
        }
    }
    return true;
}

}  // namespace

LineReading ReadOs2Line(std::string_view line) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos || !IsDigit(line[start])) {
        return {};
    }
    const BlankFields f(line);
    if (f.Count() < 4 || !ByteCount(f[0])) {
        return {};
    }
    bool folder = false;
    std::size_t dateAt = 1;
    while (dateAt <= kMostAttributeFields && dateAt < f.Count() && IsAttributes(f[dateAt])) {
        folder = folder || f[dateAt] == "DIR";
        ++dateAt;
    }
    RemoteTime time;
    if (dateAt + 1 >= f.Count() || f[dateAt].size() < 8 || f[dateAt].size() > 9 ||
        f[dateAt][2] != '-' || !ReadNumericDate(f[dateAt], time) ||
        !ReadClock(f[dateAt + 1], time) || time.precision != RemoteTime::Precision::kMinute) {
        return {};
    }
    const std::string_view name = AfterBlanks(line, f.End(dateAt + 1));
    LineReading reading = EntryNamed(name, folder ? EntryKind::kFolder : EntryKind::kFile);
    if (!folder) {
        reading.entry.size = ByteCount(f[0]);
    }
    reading.entry.modified = time;
    return reading;
}

}  // namespace kovra::listing
