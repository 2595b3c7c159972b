// OpenVMS: name with its version, size in 512-byte blocks (used, or used/allocated), date
// "D-MMM-YYYY", time, and optionally the owner in brackets and the protection in parentheses.
//   CORE.DIR;1          1  8-SEP-1996 16:09 [SYSTEM] (RWE,RWE,RE,RE)
//   CII-MANUAL.TEX;1  213/216  29-JAN-1996 03:33:12  [ANONYMOU,ANONYMOUS]   (RWED,RWED,,)
// A file keeps its version in its name (the server needs it); a folder "X.DIR;1" is named "X",
// the name the server enters it by. A name too long for its column stands alone on its line and
// the rest follows on the next; the listing reader joins the two.

#include <string_view>

#include "core/listing/ListingFields.h"
#include "core/listing/ListingLayouts.h"

namespace kovra::listing {
namespace {

constexpr std::int64_t kBlockBytes = 512;
constexpr std::string_view kFolderSuffix = ".DIR";

// "NAME.EXT;12": a name without blanks, a semicolon and the version number.
bool IsVmsName(std::string_view text) {
    const std::size_t semicolon = text.rfind(';');
    return semicolon != std::string_view::npos && semicolon > 0 &&
           Digits(text.substr(semicolon + 1), 1, 5).has_value();
}

// The folder a "X.DIR;1" stands for; empty for a file.
std::string_view FolderOf(std::string_view name) {
    const std::string_view base = name.substr(0, name.rfind(';'));
    if (base.size() <= kFolderSuffix.size()) {
        return {};
    }
    const std::string_view suffix = base.substr(base.size() - kFolderSuffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        const char c =
            suffix[i] >= 'a' && suffix[i] <= 'z' ? static_cast<char>(suffix[i] - 32) : suffix[i];
        if (c != kFolderSuffix[i]) {
            return {};
        }
    }
    const std::string_view folder = base.substr(0, base.size() - kFolderSuffix.size());
    // "..DIR;1" names no folder "."; it stays a file of that name.
    return folder == "." || folder == ".." ? std::string_view{} : folder;
}

void SetName(std::string_view listed, RemoteEntry& entry) {
    const std::string_view folder = FolderOf(listed);
    entry.kind = folder.empty() ? EntryKind::kFile : EntryKind::kFolder;
    entry.name.assign(folder.empty() ? listed : folder);
    entry.typeLetter = LetterOfKind(entry.kind);
}

// "213" or "213/216": the blocks in use.
std::optional<std::int64_t> ReadBlocks(std::string_view text) {
    const std::size_t slash = text.find('/');
    if (slash != std::string_view::npos && !Digits(text.substr(slash + 1), 1, 9)) {
        return std::nullopt;
    }
    const auto blocks = Digits(text.substr(0, slash), 1, 9);
    return blocks ? std::optional<std::int64_t>(std::int64_t{*blocks} * kBlockBytes) : std::nullopt;
}

// "8-SEP-1996".
bool ReadVmsDate(std::string_view text, RemoteTime& time) {
    const std::size_t first = text.find('-');
    const std::size_t second = first == std::string_view::npos ? first : text.find('-', first + 1);
    if (second == std::string_view::npos) {
        return false;
    }
    const auto day = Digits(text.substr(0, first), 1, 2);
    const int month = MonthNumberAnyCase(text.substr(first + 1, second - first - 1));
    const std::string_view yearText = text.substr(second + 1);
    const auto year = Digits(yearText, 2, 4);
    return day && month != 0 && year && yearText.size() != 3 &&
           SetDate(time, FullYear(*year, yearText.size()), month, *day, first == 2);
}

// "[SYSTEM]" or "[GROUP,OWNER]".
void ReadOwner(std::string_view text, RemoteEntry& entry) {
    if (text.size() < 2 || text.front() != '[' || text.back() != ']') {
        return;
    }
    text = text.substr(1, text.size() - 2);
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) {
        entry.owner.assign(text);
        return;
    }
    entry.group.assign(text.substr(0, comma));
    entry.owner.assign(text.substr(comma + 1));
}

}  // namespace

LineReading ReadVmsLine(std::string_view line) {
    if (line.empty() || IsBlank(line.front())) {
        return {};
    }
    const BlankFields f(line);
    RemoteTime time;
    if (f.Count() < 4 || f.Count() > 6 || !IsVmsName(f[0]) || !ReadVmsDate(f[2], time) ||
        !ReadClock(f[3], time) || f[3].back() == 'M') {
        return {};
    }
    const auto size = ReadBlocks(f[1]);
    if (!size) {
        return {};
    }
    LineReading reading;
    reading.kind = LineKind::kEntry;
    RemoteEntry& entry = reading.entry;
    SetName(f[0], entry);
    if (!entry.IsFolder()) {
        entry.size = size;
    }
    entry.modified = time;
    for (std::size_t i = 4; i < f.Count(); ++i) {
        if (f[i].front() == '[') {
            ReadOwner(f[i], entry);
        } else if (f[i].front() == '(') {
            entry.permissions.assign(f[i]);
        } else {
            return {};
        }
    }
    return reading;
}

bool IsVmsNameOnly(std::string_view line) {
    if (line.empty() || IsBlank(line.front())) {
        return false;
    }
    const BlankFields f(line);
    return f.Count() == 1 && IsVmsName(f[0]);
}

RemoteEntry VmsNameOnlyEntry(std::string_view nameLine) {
    RemoteEntry entry;
    const BlankFields f(nameLine);
    SetName(f.Count() > 0 ? f[0] : nameLine, entry);
    return entry;
}

}  // namespace kovra::listing
