// Feeds arbitrary bytes to ParseListingLine as one listing line. Besides crashes and sanitizer
// reports, an entry that breaks the parser's promises (or whose texts do not read back) stops the
// run.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/EntryTexts.h"
#include "core/ListingParser.h"

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto row = kovra::ParseListingLine(line);
    if (!row) {
        return 0;
    }
    using namespace kovra;
    const RemoteEntry& entry = *row;
    const std::string& name = entry.name;
    Require(!name.empty() && name != ".");
    // The name is taken from the line byte for byte, never rebuilt.
    Require(line.find(name) != std::string_view::npos);
    Require((name == "..") == (entry.kind == EntryKind::kParent));
    if (entry.kind == EntryKind::kParent) {
        Require(entry.owner == "-");
    }
    if (entry.typeLetter == 'l') {
        Require(name.find(" -> ") == std::string::npos);
    } else {
        Require(entry.linkTarget.empty());
    }
    const EntryKind byLetter = entry.typeLetter == 'd'   ? EntryKind::kFolder
                               : entry.typeLetter == 'l' ? EntryKind::kLink
                               : entry.typeLetter == '-' ? EntryKind::kFile
                                                         : EntryKind::kOther;
    Require(entry.kind == EntryKind::kParent || entry.kind == byLetter);
    const std::string& attribs = entry.permissions;
    Require(attribs.empty() ? entry.typeLetter == '\0' : entry.typeLetter == attribs.front());
    Require(!entry.size || *entry.size >= 0);
    Require(!entry.size || entry.unreadSize.empty());
    if (entry.typeLetter == 'd' || !entry.size) {
        Require(EntrySizeText(entry).empty());
    } else {
        Require(EntrySizeText(entry) == SizeText(*entry.size));
    }
    // A time that was read writes back as text that reads as the same time.
    const std::string modified = ModifiedText(entry.modified);
    Require(modified.empty() == (entry.modified.precision == RemoteTime::Precision::kNone));
    if (!modified.empty()) {
        const std::size_t first = modified.find(' ');
        const std::size_t second = modified.find(' ', first + 1);
        const std::string_view text(modified);
        Require(ParseListingTime(text.substr(0, first), text.substr(first + 1, second - first - 1),
                                 text.substr(second + 1)) == entry.modified);
        Require(line.find(text.substr(second + 1)) != std::string_view::npos);
    }
    return 0;
}
