// Servers that list the stat fields as numbers: octal mode, uid, gid, size, change time in
// seconds since 1970 (UTC), name after one blank.
//   0100644 500 101 12345 123456789 name

#include <string_view>

#include "core/listing/ListingFields.h"
#include "core/listing/ListingLayouts.h"

namespace kovra::listing {
namespace {

// Reads one line of stat fields into an entry, testing the leading '0' and the field count before
// anything costlier. The octal mode gives the kind, and the uid, gid, size and seconds fields must
// all be numbers. The name is the rest of the line after the seconds field, split at " -> " for
// links.
constexpr std::string_view kLinkArrow = " -> ";

// The file type bits of an octal mode ("0100644", "040755").
std::optional<EntryKind> KindOfMode(std::string_view mode) {
    if (mode.size() < 6 || mode.size() > 7 || mode.front() != '0' ||
        mode.find_first_not_of("01234567") != std::string_view::npos) {
        return std::nullopt;
    }
    // The digits before the last four, e.g. "0100644" gives "010" and "040755" gives "04".
    const std::string_view type = mode.substr(0, mode.size() - 4);  // the digits above 07777
    if (type == "010" || type == "10") {
        return EntryKind::kFile;
    }
    if (type == "04" || type == "004") {
        return EntryKind::kFolder;
    }
    if (type == "012") {
        return EntryKind::kLink;
    }
    return EntryKind::kOther;
}

}  // namespace

LineReading ReadNumericModeLine(std::string_view line) {
    if (line.empty() || line.front() != '0') {
        return {};
    }
    const BlankFields f(line);
    if (f.Count() < 6) {
        return {};
    }
    const std::optional<EntryKind> kind = KindOfMode(f[0]);
    const auto size = ByteCount(f[3]);
    const auto seconds = ByteCount(f[4]);
    // The size must also be plain decimal digits.
    if (!kind || !Digits(f[1], 1, 9) || !Digits(f[2], 1, 9) || !size || !seconds ||
        f[3].find_first_not_of("0123456789") != std::string_view::npos) {
        return {};
    }
    // Only one separator is skipped, so a name's own leading blanks stay in it.
    std::string_view name = line.substr(f.End(4) + 1);
    std::string_view target;
    if (*kind == EntryKind::kLink) {
        if (const std::size_t arrow = name.find(kLinkArrow); arrow != std::string_view::npos) {
            target = name.substr(arrow + kLinkArrow.size());
            name = name.substr(0, arrow);
        }
    }
    LineReading reading = EntryNamed(name, *kind);
    if (reading.kind != LineKind::kEntry) {
        return reading;
    }
    RemoteEntry& entry = reading.entry;
    // Only files keep a size; folders and others get none.
    if (*kind == EntryKind::kFile) {
        entry.size = size;
    }
    // When the seconds give no time, the entry keeps no modified time.
    if (const auto time = UtcTime(*seconds)) {
        entry.modified = *time;
    }
    entry.permissions.assign(f[0]);
    entry.owner.assign(f[1]);
    entry.group.assign(f[2]);
    entry.linkTarget.assign(target);
    return reading;
}

}  // namespace kovra::listing
