#include "core/ListingReader.h"

#include "core/ListingParser.h"

namespace kovra {
namespace {

bool IsBlankLine(std::string_view line) {
    return line.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Lines that are not entries and say so: "total 12", "." and "..".
bool IsKnownNonEntry(std::string_view line) {
    if (IsBlankLine(line) || line.starts_with("total ")) {
        return true;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    return line.ends_with(" .") || line.ends_with(" ..");
}

}  // namespace

void ListingReader::Feed(std::string_view line, const EntryFn& out) {
    if (auto entry = ParseListingLine(line)) {
        out(std::move(*entry));
    } else if (!IsKnownNonEntry(line)) {
        ++skipped_;
    }
}

void ListingReader::Finish(const EntryFn& /*out*/) {}

}  // namespace kovra
