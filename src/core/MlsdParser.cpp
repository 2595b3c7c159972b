/*
 * Reads one MLSD line (semicolon-separated name=value facts, a blank, then the name) into a
 * RemoteEntry shaped like a Unix listing entry. ReadFacts splits the facts and Keep stores the
 * ones used. ApplyType, ByteCount, ParseMlsdTime and ModeText then turn them into kind, size, time
 * and ls-style permissions. Fact names compare without regard to ASCII case, and fact values are
 * views into the line, so they must not outlive it.
 */
#include "core/MlsdParser.h"

#include <array>
#include <cstdint>
#include <string>

#include "common/Numbers.h"

namespace kovra {
namespace {

// Only ASCII A-Z are folded, so all other bytes must match exactly, and texts of different lengths
// never match.
bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

bool StartsWithLetters(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && SameLetters(text.substr(0, prefix.size()), prefix);
}

// Strips every trailing CR and LF, so "name\r\n" and "name\n" read alike.
std::string_view WithoutLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    return line;
}

// from_chars must consume the whole text and give a non-negative value. For example, "123" gives
// 123, while "12k", "-1", an empty text or a number beyond int64 give nothing.
std::optional<std::int64_t> ByteCount(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

// "0755" or "755" as ls writes it with the entry's type letter first: "drwxr-xr-x".
std::string ModeText(char typeLetter, std::string_view octal) {
    // pyftpdlib writes the mode as Python does: "0o755".
    if (octal.size() > 2 && octal[0] == '0' && (octal[1] == 'o' || octal[1] == 'O')) {
        octal.remove_prefix(2);
    }
    // At most seven octal digits are taken. For example, "0755" gives mode 493, and with type 'd'
    // the text "drwxr-xr-x".
    if (octal.empty() || octal.size() > 7 || octal.find_first_not_of("01234567") != octal.npos) {
        return {};
    }
    unsigned mode = 0;
    for (const char c : octal) {
        mode = mode * 8 + static_cast<unsigned>(c - '0');
    }
    std::string text(1, typeLetter == '\0' ? '-' : typeLetter);
    constexpr std::array<char, 3> kLetters = {'r', 'w', 'x'};
    // Shift 8 is owner read: 2 - 8 % 3 = 0 picks 'r', shift 7 picks 'w', shift 6 picks 'x', and
    // the pattern repeats for group and other.
    for (int shift = 8; shift >= 0; --shift) {
        text.push_back((mode >> shift) & 1U ? kLetters[static_cast<std::size_t>(2 - shift % 3)]
                                            : '-');
    }
    // Set-user, set-group and sticky bits show in the execute places, as ls shows them.
    const auto special = [&](std::size_t place, unsigned bit, char set, char setOnly) {
        if ((mode & bit) != 0) {
            // For example, mode 04755 turns the owner 'x' at place 3 into 's', while 04644 has no
            // 'x' there and gives 'S'.
            text[place] = text[place] == 'x' ? set : setOnly;
        }
    };
    special(3, 04000, 's', 'S');
    special(6, 02000, 's', 'S');
    special(9, 01000, 't', 'T');
    return text;
}

struct Facts {
    std::string_view type;
    std::string_view size;
    std::string_view modify;
    std::string_view mode;
    std::string_view owner;
    std::string_view group;
    std::string_view uid;
    std::string_view gid;
};

void Keep(Facts& facts, std::string_view name, std::string_view value) {
    if (SameLetters(name, "type")) {
        facts.type = value;
    } else if (SameLetters(name, "size") || SameLetters(name, "sizd")) {
        // A size fact always wins over sizd, in either order; sizd is kept only while no size fact
        // has been seen.
        if (facts.size.empty() || SameLetters(name, "size")) {
            facts.size = value;
        }
    } else if (SameLetters(name, "modify")) {
        facts.modify = value;
    } else if (SameLetters(name, "UNIX.mode")) {
        facts.mode = value;
    } else if (SameLetters(name, "UNIX.owner") || SameLetters(name, "UNIX.ownername")) {
        facts.owner = value;
    } else if (SameLetters(name, "UNIX.group") || SameLetters(name, "UNIX.groupname")) {
        facts.group = value;
    } else if (SameLetters(name, "UNIX.uid")) {
        facts.uid = value;
    } else if (SameLetters(name, "UNIX.gid")) {
        facts.gid = value;
    }
}

Facts ReadFacts(std::string_view list) {
    Facts facts;
    while (!list.empty()) {
        // The last fact may end without ';'. An empty fact between two semicolons, or any fact
        // without '=', is dropped.
        const std::size_t end = list.find(';');
        const std::string_view fact = list.substr(0, end);
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        const std::size_t equals = fact.find('=');
        if (equals != std::string_view::npos) {
            Keep(facts, fact.substr(0, equals), fact.substr(equals + 1));
        }
    }
    return facts;
}

// The kind and ls type letter of a type fact, and a link's target when it names one.
void ApplyType(std::string_view type, RemoteEntry& entry) {
    constexpr std::string_view kUnixType = "OS.unix=";
    // A missing type fact is taken as a file.
    if (type.empty() || SameLetters(type, "file")) {
        entry.kind = EntryKind::kFile;
        entry.typeLetter = '-';
    } else if (SameLetters(type, "dir")) {
        entry.kind = EntryKind::kFolder;
        entry.typeLetter = 'd';
    } else if (StartsWithLetters(type, kUnixType)) {
        const std::string_view what = type.substr(kUnixType.size());
        constexpr std::string_view kSlink = "slink:";
        if (SameLetters(what, "symlink") || SameLetters(what, "slink")) {
            entry.kind = EntryKind::kLink;
            entry.typeLetter = 'l';
        } else if (StartsWithLetters(what, kSlink)) {
            entry.kind = EntryKind::kLink;
            entry.typeLetter = 'l';
            entry.linkTarget.assign(what.substr(kSlink.size()));
        } else {
            entry.kind = EntryKind::kOther;
        }
    } else {
        entry.kind = EntryKind::kOther;
    }
}

}  // namespace

RemoteTime ParseMlsdTime(std::string_view text) {
    // Digits after a dot are fractional seconds and are dropped; a dot followed by nothing or by
    // non-digits makes the whole time unreadable.
    if (const std::size_t dot = text.find('.'); dot != std::string_view::npos) {
        const std::string_view fraction = text.substr(dot + 1);
        if (fraction.empty() || fraction.find_first_not_of("0123456789") != fraction.npos) {
            return {};
        }
        text = text.substr(0, dot);
    }
    if (text.size() != 14) {
        return {};
    }
    const auto field = [&](std::size_t at, std::size_t width) {
        return DecimalNumber(text.substr(at, width));
    };
    const auto year = field(0, 4);
    const auto month = field(4, 2);
    const auto day = field(6, 2);
    const auto hour = field(8, 2);
    const auto minute = field(10, 2);
    const auto second = field(12, 2);
    // Second 60 is allowed for a leap second. The day is checked only against 31, not against its
    // month.
    if (!year || !month || !day || !hour || !minute || !second || *month < 1 || *month > 12 ||
        *day < 1 || *day > 31 || *hour > 23 || *minute > 59 || *second > 60) {
        return {};
    }
    RemoteTime time;
    time.precision = RemoteTime::Precision::kSecond;
    time.yearKnown = true;
    // MLSD times are given in UTC, so the time is marked as such.
    time.utc = true;
    time.year = *year;
    time.month = *month;
    time.day = *day;
    time.hour = *hour;
    time.minute = *minute;
    time.second = *second;
    time.dayPadded = true;
    return time;
}

MlsdLine ParseMlsdLine(std::string_view line) {
    line = WithoutLineEnd(line);
    MlsdLine result;
    // The first blank ends the facts, and everything after it is the name, including any further
    // blanks.
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) {
        // A blank line is nothing; a line without the blank before a name is not an entry.
        result.unreadable = !line.empty();
        return result;
    }
    const std::string_view name = line.substr(blank + 1);
    const Facts facts = ReadFacts(line.substr(0, blank));
    // A cdir or pdir type and the names "." and ".." give neither an entry nor an unreadable line.
    if (SameLetters(facts.type, "cdir") || SameLetters(facts.type, "pdir") || name == "." ||
        name == "..") {
        return result;
    }
    // A line that ends at its first blank has facts but no name, so it counts as unreadable.
    if (name.empty()) {
        result.unreadable = true;
        return result;
    }
    RemoteEntry entry;
    entry.name.assign(name);
    ApplyType(facts.type, entry);
    entry.size = ByteCount(facts.size);
    // A size that is not a byte count is kept as text in unreadSize, which stays empty when no
    // size fact came.
    if (!entry.size) {
        entry.unreadSize.assign(facts.size);
    }
    entry.modified = ParseMlsdTime(facts.modify);
    entry.permissions = ModeText(entry.typeLetter, facts.mode);
    // Owner and group names are preferred, falling back to the numeric uid and gid.
    entry.owner.assign(facts.owner.empty() ? facts.uid : facts.owner);
    entry.group.assign(facts.group.empty() ? facts.gid : facts.group);
    result.entry = std::move(entry);
    return result;
}

}  // namespace kovra
