// The Unix long listing and its relatives: permissions, link count, owner, group, size, date,
// name. Servers leave out the link count or the group, put blanks into owners and groups, write
// device numbers for the size, sizes with a unit, and dates in several shapes; so the date is
// the anchor, the size is the field before it, and the name is every byte after the single
// separator that ends it. The standard nine-field line is read by position, as always.

#include <array>
#include <optional>
#include <string_view>

#include "core/ListingParser.h"
#include "core/listing/ListingFields.h"
#include "core/listing/ListingLayouts.h"

namespace kovra {
namespace listing {
namespace {

constexpr std::string_view kLinkArrow = " -> ";
constexpr std::size_t kStandardDateAt = 5;  // permissions, links, owner, group, size, date

bool LooksLikePermissions(std::string_view text) {
    if (text.size() != 10 && text.size() != 11) {
        return false;
    }
    switch (text[0]) {
        case '-':
        case 'd':
        case 'l':
        case 'c':
        case 'b':
        case 'p':
        case 's':
        case 'D':
        case 'n':
        case 'w':
            break;
        default:
            return false;
    }
    for (std::size_t i = 1; i < 10; ++i) {
        switch (text[i]) {
            case '-':
            case 'r':
            case 'w':
            case 'x':
            case 's':
            case 'S':
            case 't':
            case 'T':
            case 'l':
            case 'L':
                break;
            default:
                return false;
        }
    }
    return true;
}

EntryKind KindOf(char typeLetter) {
    switch (typeLetter) {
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

bool IsWeekday(std::string_view text) {
    static constexpr std::array<std::string_view, 7> kDays = {"Sun", "Mon", "Tue", "Wed",
                                                              "Thu", "Fri", "Sat"};
    for (const std::string_view day : kDays) {
        if (day == text) {
            return true;
        }
    }
    return false;
}

// "06-20" as month and day.
bool ReadMonthDay(std::string_view text, RemoteTime& time) {
    const std::size_t dash = text.find('-');
    if (dash == std::string_view::npos) {
        return false;
    }
    const auto month = Digits(text.substr(0, dash), 2, 2);
    const auto day = Digits(text.substr(dash + 1), 2, 2);
    // Any leap year lets "02-29" through: the year is not known here.
    if (!month || !day || !SetDate(time, 2000, *month, *day, true)) {
        return false;
    }
    time.yearKnown = false;
    time.year = 0;
    return true;
}

// "06-20 2010", "06-20 14:24" and "2010-06-20 14:24".
std::size_t ReadTwoFieldDate(const UnixFields& f, std::size_t k, RemoteTime& time) {
    RemoteTime read;
    if (ReadMonthDay(f[k], read)) {
        if (const auto year = Digits(f[k + 1], 4, 4);
            year && SetDate(read, *year, read.month, read.day, true)) {
            time = read;
            return 2;
        }
        if (ReadClock(f[k + 1], read) && read.precision == RemoteTime::Precision::kMinute) {
            time = read;
            return 2;
        }
        return 0;
    }
    if (f[k].size() == 10 && ReadNumericDate(f[k], read) && ReadClock(f[k + 1], read)) {
        time = read;
        return 2;
    }
    return 0;
}

// "Sun Jun 15 14:34:44 2003" (Windows CE).
std::size_t ReadWeekdayDate(const UnixFields& f, std::size_t k, RemoteTime& time) {
    const int month = ExactMonthNumber(f[k + 1]);
    const auto day = Digits(f[k + 2], 1, 2);
    const auto year = Digits(f[k + 4], 4, 4);
    RemoteTime read;
    if (month == 0 || !day || !year || !SetDate(read, *year, month, *day, f[k + 2].size() == 2) ||
        !ReadClock(f[k + 3], read)) {
        return 0;
    }
    time = read;
    return 5;
}

// How many fields the date at field k takes (0 when there is none), its time into `time`. The
// common "Jun 20 14:24" is tried first.
std::size_t ReadDateAt(UnixFields& f, std::size_t k, RemoteTime& time) {
    if (!f.SplitTo(k + 2)) {
        return 0;
    }
    if (!f[k].empty() && IsDigit(f[k].front())) {
        return ReadTwoFieldDate(f, k, time);
    }
    if (!f.SplitTo(k + 3)) {
        return 0;
    }
    if (const RemoteTime read = ParseListingTime(f[k], f[k + 1], f[k + 2]);
        read.precision != RemoteTime::Precision::kNone) {
        time = read;
        return 3;
    }
    return IsWeekday(f[k]) && f.SplitTo(k + 5) ? ReadWeekdayDate(f, k, time) : 0;
}

bool IsClockOrYearLike(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789:") == std::string_view::npos;
}

// Where the date stands and where the name starts.
struct Anchor {
    std::size_t dateAt = 0;
    std::size_t lastBeforeName = 0;
    RemoteTime time;
};

// A line without a readable date: read by position when its shape is the standard one with a
// date nobody can read ("Mär 20 14:24"), else as permissions, links, owner, group, size, name.
std::optional<Anchor> UndatedAnchor(UnixFields& f) {
    const bool nine = f.SplitTo(9);
    if (nine && Digits(f[6], 1, 2) && IsClockOrYearLike(f[7])) {
        return Anchor{kStandardDateAt, 7, {}};
    }
    if (f.SplitTo(6) && Digits(f[1], 1, 9) && ByteCount(f[4])) {
        return Anchor{kStandardDateAt, 4, {}};
    }
    if (nine) {
        return Anchor{kStandardDateAt, 7, {}};
    }
    return std::nullopt;
}

std::optional<Anchor> FindAnchor(UnixFields& f) {
    Anchor anchor;
    if (const std::size_t n = ReadDateAt(f, kStandardDateAt, anchor.time); n > 0) {
        anchor.dateAt = kStandardDateAt;
        anchor.lastBeforeName = kStandardDateAt + n - 1;
        return anchor;
    }
    // Elsewhere only after permissions: the line must be Unix beyond doubt.
    if (!LooksLikePermissions(f[0])) {
        return std::nullopt;
    }
    for (std::size_t k = 2; k + 2 <= kMaxFields && f.SplitTo(k + 2); ++k) {
        if (k == kStandardDateAt) {
            continue;
        }
        if (const std::size_t n = ReadDateAt(f, k, anchor.time); n > 0) {
            anchor.dateAt = k;
            anchor.lastBeforeName = k + n - 1;
            return anchor;
        }
    }
    return UndatedAnchor(f);
}

// Owner and group from the fields between the permissions and the size: the standard line's
// by position; otherwise a leading link count is passed over, the owner is one field and the group
// all that is left, blanks and all.
void ReadOwnerAndGroup(const UnixFields& f, std::size_t sizeAt, RemoteEntry& entry) {
    if (sizeAt == 4 && Digits(f[1], 1, 9)) {
        entry.owner = f.Text(2);
        entry.group = f.Text(3);
        return;
    }
    std::size_t first = 1;
    if (first < sizeAt && Digits(f[first], 1, 9)) {
        ++first;
    }
    if (first < sizeAt) {
        entry.owner = f.Text(first);
    }
    if (first + 1 < sizeAt) {
        entry.group = f.TextOf(first + 1, sizeAt - 1);
    }
}

void ReadSize(const UnixFields& f, std::size_t sizeAt, RemoteEntry& entry) {
    const std::string_view text = f[sizeAt];
    entry.size = ByteCount(text);
    if (!entry.size && !f.At(sizeAt).quoted) {
        entry.size = UnitByteCount(text);
    }
    if (!entry.size) {
        entry.unreadSize = f.Text(sizeAt);
    }
}

}  // namespace

LineReading ReadUnixLine(std::string_view line) {
    UnixFields f(line);
    if (!f.SplitTo(1)) {
        return {};
    }
    const std::optional<Anchor> anchor = FindAnchor(f);
    if (!anchor) {
        return {};
    }
    LineReading reading;
    RemoteEntry& entry = reading.entry;
    entry.permissions = f.Text(0);
    entry.typeLetter = entry.permissions.empty() ? '\0' : entry.permissions.front();
    const bool device = entry.typeLetter == 'c' || entry.typeLetter == 'b';
    // "1,   3": a device's major and minor numbers stand where the size would.
    const bool deviceNumbers = device && anchor->dateAt >= 3 && f.CommaBetween(anchor->dateAt - 2);
    const std::size_t sizeAt = anchor->dateAt - (deviceNumbers ? 2 : 1);

    std::string_view name = f.NameAfter(anchor->lastBeforeName);
    std::string_view target;
    if (entry.typeLetter == 'l') {
        if (const std::size_t arrow = name.find(kLinkArrow); arrow != std::string_view::npos) {
            target = name.substr(arrow + kLinkArrow.size());
            name = name.substr(0, arrow);
        }
    }
    if (name.empty()) {
        return {};
    }
    ReadOwnerAndGroup(f, sizeAt, entry);
    if (name == "." || (name == ".." && entry.owner != "-")) {
        return NotEntry();
    }
    reading.kind = LineKind::kEntry;
    entry.name.assign(name);
    entry.kind = name == ".." ? EntryKind::kParent : KindOf(entry.typeLetter);
    if (!device) {
        ReadSize(f, sizeAt, entry);
    }
    entry.modified = anchor->time;
    entry.linkTarget.assign(target);
    return reading;
}

}  // namespace listing

RemoteTime ParseListingTime(std::string_view month, std::string_view day,
                            std::string_view timeOrYear) {
    RemoteTime time;
    const int monthNumber = listing::ExactMonthNumber(month);
    const std::optional<int> dayNumber = listing::Digits(day, 1, 2);
    if (monthNumber == 0 || !dayNumber || *dayNumber < 1 || *dayNumber > 31) {
        return {};
    }
    time.month = monthNumber;
    time.day = *dayNumber;
    time.dayPadded = day.size() == 2 && *dayNumber < 10;
    if (timeOrYear.find(':') == std::string_view::npos) {
        const std::optional<int> year = listing::Digits(timeOrYear, 4, 4);
        if (!year) {
            return {};
        }
        time.precision = RemoteTime::Precision::kDay;
        time.yearKnown = true;
        time.year = *year;
        return time;
    }
    if (!listing::ReadClock(timeOrYear, time) || timeOrYear.back() == 'M' ||
        timeOrYear.back() == 'm' || timeOrYear.find('.') != std::string_view::npos) {
        return {};
    }
    return time;
}

}  // namespace kovra
