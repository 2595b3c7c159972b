// The MS-DOS "dir" layout of IIS and of servers that copy it, Windows CE's among them: date,
// time (12-hour with AM/PM, or 24-hour), "<DIR>" or the size, the name.
//   04-27-00  09:09PM       <DIR>          licensed
//   04-14-00  03:47PM                  589 readme.htm
//   2002-09-02  18:48       <DIR>          DOS dir 1
// The name starts after one blank behind the size; behind "<DIR>" IIS pads to a column ten
// blanks on, so more blanks than that belong to the name.

#include <string_view>

#include "core/listing/ListingFields.h"
#include "core/listing/ListingLayouts.h"

namespace kovra::listing {
namespace {

constexpr std::string_view kFolderMark = "<DIR>";
constexpr std::size_t kFolderMarkPadding = 10;

std::string_view FolderName(std::string_view line, std::size_t markEnd) {
    const std::string_view rest = line.substr(markEnd);
    std::size_t blanks = 0;
    while (blanks < rest.size() && IsBlank(rest[blanks])) {
        ++blanks;
    }
    return blanks >= kFolderMarkPadding ? rest.substr(kFolderMarkPadding) : rest.substr(blanks);
}

std::string_view FileName(std::string_view line, std::size_t sizeEnd) {
    return sizeEnd < line.size() ? line.substr(sizeEnd + 1) : std::string_view{};
}

}  // namespace

LineReading ReadDosLine(std::string_view line) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos || !IsDigit(line[start])) {
        return {};
    }
    const BlankFields f(line);
    RemoteTime time;
    if (f.Count() < 4 || !ReadNumericDate(f[0], time) || !ReadClock(f[1], time)) {
        return {};
    }
    std::size_t sizeAt = 2;
    if (ApplyMeridiem(f[2], time)) {
        sizeAt = 3;  // "09:09 PM"
        if (f.Count() < 5) {
            return {};
        }
    }
    const std::string_view sizeField = f[sizeAt];
    const bool folder = sizeField == kFolderMark;
    const std::optional<std::int64_t> size = folder ? std::nullopt : GroupedByteCount(sizeField);
    if (!folder && !size) {
        return {};
    }
    const std::string_view name =
        folder ? FolderName(line, f.End(sizeAt)) : FileName(line, f.End(sizeAt));
    LineReading reading = EntryNamed(name, folder ? EntryKind::kFolder : EntryKind::kFile);
    reading.entry.size = size;
    reading.entry.modified = time;
    return reading;
}

}  // namespace kovra::listing
