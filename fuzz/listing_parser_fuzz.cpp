// Feeds arbitrary bytes to ParseListingLine and ParseMlsdLine as one listing line, and the same
// bytes split at '\n' to a ListingReader as a whole listing. Besides crashes and sanitizer reports,
// an entry that breaks the parser's promises (or whose texts do not read back) stops the run, and
// so does a reader that gives more entries and skipped lines than it was given lines.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/EntryTexts.h"
#include "core/ListingParser.h"
#include "core/ListingReader.h"
#include "core/MlsdParser.h"

namespace {

using namespace kovra;

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

EntryKind KindOfLetter(char letter) {
    switch (letter) {
        case 'd':
            return EntryKind::kFolder;
        case 'l':
            return EntryKind::kLink;
        case '-':
            return EntryKind::kFile;
        default:
            return EntryKind::kOther;
    }
}

void CheckTime(const RemoteTime& time) {
    const std::string modified = ModifiedText(time);
    Require(modified.empty() == (time.precision == RemoteTime::Precision::kNone));
    if (modified.empty()) {
        return;
    }
    Require(time.month >= 1 && time.month <= 12 && time.day >= 1 && time.day <= 31);
    Require(time.hour >= 0 && time.hour <= 23 && time.minute >= 0 && time.minute <= 59);
    Require(time.second >= 0 && time.second <= 60);
    Require(!time.yearKnown || (time.year >= 1 && time.year <= 9999));
    // A time whose text holds all of it reads back from that text as the same time.
    if (time.utc || (time.yearKnown && time.precision != RemoteTime::Precision::kDay)) {
        return;
    }
    const std::size_t first = modified.find(' ');
    const std::size_t second = modified.find(' ', first + 1);
    const std::string_view text(modified);
    Require(ParseListingTime(text.substr(0, first), text.substr(first + 1, second - first - 1),
                             text.substr(second + 1)) == time);
}

// What every entry promises, whatever the layout it came from. `input` holds the line(s) read.
void CheckEntry(const RemoteEntry& entry, std::string_view input) {
    const std::string& name = entry.name;
    Require(!name.empty() && name != ".");
    // The name is taken from the line byte for byte, never rebuilt.
    Require(input.find(name) != std::string_view::npos);
    Require((name == "..") == (entry.kind == EntryKind::kParent));
    if (entry.kind == EntryKind::kParent) {
        Require(entry.owner == "-");
    } else {
        Require(entry.kind == KindOfLetter(entry.typeLetter));
    }
    if (entry.kind == EntryKind::kLink) {
        Require(name.find(" -> ") == std::string::npos);
    } else {
        Require(entry.linkTarget.empty());
    }
    Require(!entry.size || *entry.size >= 0);
    Require(!entry.size || entry.unreadSize.empty());
    if (entry.typeLetter == 'd' || !entry.size) {
        Require(EntrySizeText(entry).empty());
    } else {
        Require(EntrySizeText(entry) == SizeText(*entry.size));
    }
    CheckTime(entry.modified);
}

// A machine listing line (MLSD): its name is the line's tail byte for byte, never the folder
// itself or its parent, and a line is an entry or unreadable, never both.
void CheckMachineLine(std::string_view input) {
    const MlsdLine read = ParseMlsdLine(input);
    if (!read.entry) {
        return;
    }
    Require(!read.unreadable);
    const RemoteEntry& entry = *read.entry;
    Require(!entry.name.empty() && entry.name != "." && entry.name != "..");
    Require(input.find(entry.name) != std::string_view::npos);
    Require(entry.kind != EntryKind::kParent);
    Require(!entry.size || *entry.size >= 0);
    Require(!entry.modified.yearKnown || entry.modified.utc);
    CheckTime(entry.modified);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (const auto row = ParseListingLine(input)) {
        CheckEntry(*row, input);
    }
    CheckMachineLine(input);

    ListingReader reader;
    std::size_t lines = 0;
    std::size_t entries = 0;
    const auto out = [&](RemoteEntry&& entry) {
        CheckEntry(entry, input);
        ++entries;
    };
    std::string_view rest = input;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end == std::string_view::npos ? end : end + 1);
        reader.Feed(line, out);
        ++lines;
        rest.remove_prefix(line.size());
    }
    reader.Finish(out);
    Require(entries + reader.Skipped() <= lines);
    return 0;
}
