// MVS and z/OS. A folder of data sets lists one data set a line under the header
//   Volume Unit    Referred Ext Used Recfm Lrecl BlkSz Dsorg Dsname
//   SAVE00 3390   2004/06/23  1    1  FB     128  6144  PS    INCOMING.RPTBM023.D061704
// (a partitioned data set, Dsorg PO or PO-E, holds members and opens like a folder; a migrated
// one shows "Migrated" and its name only; "Pseudo Directory" stands for a level of names).
// A partitioned data set lists its members under
//    Name     VV.MM   Created       Changed      Size  Init   Mod   Id
//   TESTMBR1  01.01 2004/06/23 2004/06/23 15:12    10    10     0 USERID
// and members without statistics by their name alone; load modules under a header of their own
// with the size in hexadecimal. Sizes in tracks or records are not byte counts: those entries
// have no size.

#include <string_view>

#include "core/listing/ListingFields.h"
#include "core/listing/ListingLayouts.h"

namespace kovra::listing {
namespace {

constexpr std::size_t kDataSetFields = 10;
constexpr std::size_t kMostMemberNameBytes = 8;

bool IsMemberName(std::string_view text) {
    if (text.empty() || text.size() > kMostMemberNameBytes || IsDigit(text.front())) {
        return false;
    }
    for (const char c : text) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!letter && !IsDigit(c) &&
            std::string_view("@#$-{}_").find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// "01.01": version and modification level.
bool IsVersion(std::string_view text) {
    return text.size() == 5 && text[2] == '.' && Digits(text.substr(0, 2), 2, 2) &&
           Digits(text.substr(3), 2, 2);
}

std::optional<std::int64_t> HexByteCount(std::string_view text) {
    if (text.empty() || text.size() > 8) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char c : text) {
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                 : -1;
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * 16 + digit;
    }
    return value;
}

}  // namespace

LineReading ReadMvsDataSetLine(std::string_view line) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos || !(line[start] >= 'A' && line[start] <= 'Z')) {
        return {};
    }
    const BlankFields f(line);
    if (f.Count() == 2 && f[0] == "Migrated") {
        return EntryNamed(f[1], EntryKind::kFile);
    }
    if (f.Count() == 3 && f[0] == "Pseudo" && f[1] == "Directory") {
        return EntryNamed(f[2], EntryKind::kFolder);
    }
    RemoteTime time;
    if (f.Count() != kDataSetFields || !ReadNumericDate(f[2], time) || f[2][4] != '/' ||
        !Digits(f[3], 1, 9) || !Digits(f[4], 1, 9)) {
        return {};
    }
    const std::string_view dsorg = f[8];
    const bool partitioned = dsorg == "PO" || dsorg == "PO-E";
    LineReading reading = EntryNamed(f[9], partitioned ? EntryKind::kFolder : EntryKind::kFile);
    if (reading.kind == LineKind::kEntry) {
        reading.entry.modified = time;
    }
    return reading;
}

LineReading ReadMvsMemberLine(std::string_view line) {
    const BlankFields f(line);
    RemoteTime created;
    RemoteTime changed;
    if (f.Count() < 8 || f.Count() > 9 || !IsMemberName(f[0]) || !IsVersion(f[1]) ||
        !ReadNumericDate(f[2], created) || !ReadNumericDate(f[3], changed) ||
        !ReadClock(f[4], changed) || f[4].back() == 'M') {
        return {};
    }
    for (std::size_t i = 5; i < 8; ++i) {
        if (!Digits(f[i], 1, 9)) {
            return {};
        }
    }
    LineReading reading = EntryNamed(f[0], EntryKind::kFile);
    reading.entry.modified = changed;
    if (f.Count() == 9) {
        reading.entry.owner.assign(f[8]);
    }
    return reading;
}

LineReading ReadMvsMemberNameLine(std::string_view line, Header membersHeader) {
    const BlankFields f(line);
    if (f.Count() == 0 || !IsMemberName(f[0])) {
        return {};
    }
    if (f.Count() == 1) {
        return EntryNamed(f[0], EntryKind::kFile);
    }
    if (membersHeader != Header::kMvsLoadModules) {
        return {};
    }
    const auto size = HexByteCount(f[1]);
    if (!size) {
        return {};
    }
    LineReading reading = EntryNamed(f[0], EntryKind::kFile);
    reading.entry.size = size;
    return reading;
}

}  // namespace kovra::listing
