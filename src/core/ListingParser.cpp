#include "core/ListingParser.h"

#include <array>
#include <charconv>
#include <string>
#include <system_error>

#include "common/EntryTexts.h"
#include "common/Numbers.h"

namespace kovra {
namespace {

constexpr std::size_t kLeadingFields = 8;  // permissions .. time or year; the name follows
constexpr std::string_view kLinkArrow = " -> ";

// Control characters and the space separate fields; a run of them counts as one separator.
bool IsBlank(char c) {
    const auto code = static_cast<unsigned char>(c);
    return code >= 1 && code <= 32;
}

std::string_view WithoutLineEnd(std::string_view line) {
    if (!line.empty() && line.back() == '\n') {
        line.remove_suffix(1);
    }
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

// The eight fields before the name, and where the eighth one ends in the line.
struct LeadingFields {
    std::array<std::string, kLeadingFields> fields;
    std::size_t count = 0;
    std::size_t end = 0;
};

// Splits fields the way the listing's columns are delimited: blanks separate, a comma ends a
// field (the blanks after it are skipped, a comma at the very end adds an empty field), and a
// field that opens with a double quote runs to its closing quote, "" inside standing for one
// quote. An unclosed quote runs to the end of the line. Stops after the eighth field so that the
// name is never split at all.
LeadingFields SplitLeadingFields(std::string_view line) {
    LeadingFields out;
    const std::size_t n = line.size();
    std::size_t p = 0;
    auto skipBlanks = [&] {
        while (p < n && IsBlank(line[p])) {
            ++p;
        }
    };
    skipBlanks();
    while (p < n && out.count < kLeadingFields) {
        std::string& field = out.fields[out.count];
        if (line[p] == '"') {
            ++p;
            while (p < n) {
                if (line[p] != '"') {
                    field.push_back(line[p++]);
                } else if (p + 1 < n && line[p + 1] == '"') {
                    field.push_back('"');
                    p += 2;
                } else {
                    ++p;
                    break;
                }
            }
        } else {
            const std::size_t start = p;
            while (p < n && !IsBlank(line[p]) && line[p] != ',') {
                ++p;
            }
            field.assign(line.substr(start, p - start));
        }
        if (++out.count == kLeadingFields) {
            break;
        }
        skipBlanks();
        if (p < n && line[p] == ',') {
            ++p;
            if (p == n) {
                ++out.count;  // the empty field after a final comma
                break;
            }
            skipBlanks();
        }
    }
    out.end = p;
    return out;
}

// Every byte after the one separator (blank or comma) that ends the eighth field.
std::string_view NameAfter(std::string_view line, std::size_t fieldEnd) {
    if (fieldEnd < line.size() && (IsBlank(line[fieldEnd]) || line[fieldEnd] == ',')) {
        ++fieldEnd;
    }
    return line.substr(fieldEnd);
}

std::optional<std::int64_t> ParseByteCount(std::string_view text) {
    std::int64_t value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    const auto [ptr, ec] = std::from_chars(first, last, value);
    // A negative size is no size: totals and progress must never count it.
    if (text.empty() || ec != std::errc{} || ptr != last || value < 0) {
        return std::nullopt;
    }
    return value;
}

// A field of exactly `digits` decimal digits (1 or 2 digits when digits is 0), at most max.
std::optional<int> DateNumber(std::string_view text, std::size_t digits, int max) {
    const bool width = digits == 0 ? text.size() == 1 || text.size() == 2 : text.size() == digits;
    const std::optional<int> value = width ? DecimalNumber(text) : std::nullopt;
    if (!value || *value > max) {
        return std::nullopt;
    }
    return value;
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

}  // namespace

RemoteTime ParseListingTime(std::string_view month, std::string_view day,
                            std::string_view timeOrYear) {
    RemoteTime time;
    const int monthNumber = MonthNumber(month);
    const std::optional<int> dayNumber = DateNumber(day, 0, 31);
    if (monthNumber == 0 || !dayNumber || *dayNumber < 1) {
        return {};
    }
    time.month = monthNumber;
    time.day = *dayNumber;
    time.dayPadded = day.size() == 2 && *dayNumber < 10;
    const std::size_t colon = timeOrYear.find(':');
    if (colon == std::string_view::npos) {
        const std::optional<int> year = DateNumber(timeOrYear, 4, 9999);
        if (!year) {
            return {};
        }
        time.precision = RemoteTime::Precision::kDay;
        time.yearKnown = true;
        time.year = *year;
        return time;
    }
    const std::string_view hour = timeOrYear.substr(0, colon);
    std::string_view rest = timeOrYear.substr(colon + 1);
    const std::size_t secondColon = rest.find(':');
    const std::optional<int> hourNumber = DateNumber(hour, 0, 23);
    const std::optional<int> minute = DateNumber(rest.substr(0, secondColon), 2, 59);
    if (!hourNumber || !minute) {
        return {};
    }
    time.precision = RemoteTime::Precision::kMinute;
    if (secondColon != std::string_view::npos) {
        const std::optional<int> second = DateNumber(rest.substr(secondColon + 1), 2, 60);
        if (!second) {
            return {};
        }
        time.precision = RemoteTime::Precision::kSecond;
        time.second = *second;
    }
    time.hour = *hourNumber;
    time.minute = *minute;
    time.hourUnpadded = hour.size() == 1;
    return time;
}

std::optional<RemoteEntry> ParseListingLine(std::string_view line) {
    line = WithoutLineEnd(line);
    LeadingFields split = SplitLeadingFields(line);
    if (split.count < kLeadingFields) {
        return std::nullopt;
    }
    auto& f = split.fields;
    const char typeLetter = f[0].empty() ? '\0' : f[0].front();

    std::string_view name = NameAfter(line, split.end);
    std::string_view target;
    if (typeLetter == 'l') {
        if (const std::size_t arrow = name.find(kLinkArrow); arrow != std::string_view::npos) {
            target = name.substr(arrow + kLinkArrow.size());
            name = name.substr(0, arrow);
        }
    }
    if (name.empty() || name == ".") {
        return std::nullopt;
    }
    const bool parent = name == "..";
    if (parent && f[2] != "-") {
        return std::nullopt;
    }

    RemoteEntry entry;
    entry.name.assign(name);
    entry.kind = parent ? EntryKind::kParent : KindOf(typeLetter);
    entry.typeLetter = typeLetter;
    entry.size = ParseByteCount(f[4]);
    if (!entry.size) {
        entry.unreadSize = std::move(f[4]);
    }
    entry.modified = ParseListingTime(f[5], f[6], f[7]);
    entry.permissions = std::move(f[0]);
    entry.owner = std::move(f[2]);
    entry.group = std::move(f[3]);
    entry.linkTarget.assign(target);
    return entry;
}

}  // namespace kovra
