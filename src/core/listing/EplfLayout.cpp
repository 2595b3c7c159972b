// EPLF, the easily parsed LIST format: "+" then facts split by commas, a tab, and the name.
// "/" marks a folder, "r" a file, "s" gives the size, "m" the change time in seconds since 1970
// (UTC), "up" the permissions in octal.

#include <string_view>

#include "core/listing/ListingFields.h"
#include "core/listing/ListingLayouts.h"

namespace kovra::listing {
namespace {

void ReadFact(std::string_view fact, RemoteEntry& entry) {
    if (fact.empty()) {
        return;
    }
    const std::string_view value = fact.substr(1);
    switch (fact.front()) {
        case '/':
            entry.kind = EntryKind::kFolder;
            break;
        case 's':
            entry.size = ByteCount(value);
            break;
        case 'm':
            if (const auto seconds = ByteCount(value)) {
                if (const auto time = UtcTime(*seconds)) {
                    entry.modified = *time;
                }
            }
            break;
        case 'u':
            if (value.size() > 1 && value.front() == 'p') {
                entry.permissions.assign(value.substr(1));
            }
            break;
        default:
            break;  // "r", "i" and facts this reader has no use for
    }
}

}  // namespace

LineReading ReadEplfLine(std::string_view line) {
    if (line.empty() || line.front() != '+') {
        return {};
    }
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) {
        return {};
    }
    LineReading reading = EntryNamed(line.substr(tab + 1), EntryKind::kFile);
    if (reading.kind != LineKind::kEntry) {
        return reading;
    }
    RemoteEntry& entry = reading.entry;
    std::string_view facts = line.substr(1, tab - 1);
    while (!facts.empty()) {
        const std::size_t comma = facts.find(',');
        ReadFact(facts.substr(0, comma), entry);
        facts = comma == std::string_view::npos ? std::string_view{} : facts.substr(comma + 1);
    }
    if (entry.IsFolder()) {
        entry.size.reset();
    }
    entry.typeLetter = LetterOfKind(entry.kind);
    return reading;
}

}  // namespace kovra::listing
