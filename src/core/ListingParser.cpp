/*
 * Tries each reader in listing::kLayouts in order and stops at the first one that claims the line,
 * either as an entry or as a known non-entry; a line no reader claims gives nothing.
 */
#include "core/ListingParser.h"

#include "core/listing/ListingFields.h"
#include "core/listing/ListingLayouts.h"

namespace kovra {

std::optional<RemoteEntry> ParseListingLine(std::string_view line) {
    line = listing::WithoutLineEnd(line);
    for (const listing::LayoutReader read : listing::kLayouts) {
        listing::LineReading reading = read(line);
        if (reading.kind == listing::LineKind::kEntry) {
            return std::move(reading.entry);
        }
        if (reading.kind == listing::LineKind::kNotEntry) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace kovra
