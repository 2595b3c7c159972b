/*
 * Holds the listing readers that every layout shares. Two field splitters record offsets into the
 * caller's line instead of copying it, so every view they return lives only as long as that line.
 * Other readers handle plain, grouped and unit-suffixed byte counts. The date, clock and epoch
 * readers fill a RemoteTime the caller owns, so a layout can read a date and then a clock into the
 * same value. Each reader reports failure as false, 0 or an empty optional.
 */
#include "core/listing/ListingFields.h"

#include "core/listing/ListingLayouts.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace kovra::listing {
namespace {

constexpr std::int64_t kMaxByteCount = std::numeric_limits<std::int64_t>::max();

// The Gregorian rule: 2000 is a leap year, 1900 is not.
bool LeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must be 1 to 12, because kDays is indexed by month - 1; SetDate checks this before it
    // calls.
    return month == 2 && LeapYear(year) ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Splits "A-B-C" at `separator` into exactly three parts.
bool SplitThree(std::string_view text, char separator, std::array<std::string_view, 3>& parts) {
    const std::size_t first = text.find(separator);
    if (first == std::string_view::npos) {
        return false;
    }
    const std::size_t second = text.find(separator, first + 1);
    // A third separator fails the split, so "1-2-3-4" is rejected instead of being read as three
    // parts.
    if (second == std::string_view::npos || text.find(separator, second + 1) != text.npos) {
        return false;
    }
    parts = {text.substr(0, first), text.substr(first + 1, second - first - 1),
             text.substr(second + 1)};
    return true;
}

}  // namespace

// The order matters: a line ending in CR LF loses both bytes, while one ending in LF CR loses only
// the CR.
std::string_view WithoutLineEnd(std::string_view line) {
    if (!line.empty() && line.back() == '\n') {
        line.remove_suffix(1);
    }
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

bool IsBlankLine(std::string_view line) {
    for (const char c : line) {
        if (!IsBlank(c)) {
            return false;
        }
    }
    return true;
}

std::string_view AfterBlanks(std::string_view line, std::size_t from) {
    while (from < line.size() && IsBlank(line[from])) {
        ++from;
    }
    // A from past the end yields an empty view, where substr alone would throw.
    return line.substr(from < line.size() ? from : line.size());
}

BlankFields::BlankFields(std::string_view line) : line_(line) {
    std::size_t p = 0;
    const std::size_t n = line.size();
    // Stops after kMaxFields fields; whatever follows the last of them stays unsplit, past
    // End(kMaxFields - 1).
    while (count_ < kMaxFields) {
        while (p < n && IsBlank(line[p])) {
            ++p;
        }
        if (p == n) {
            break;
        }
        const std::size_t begin = p;
        while (p < n && !IsBlank(line[p])) {
            ++p;
        }
        spans_[count_++] = FieldSpan{begin, p, p, false};
    }
}

UnixFields::UnixFields(std::string_view line) : line_(line) {
    while (pos_ < line_.size() && IsBlank(line_[pos_])) {
        ++pos_;
    }
}

// Resumes from pos_ and count_, so repeated calls with a growing count split each byte only once;
// done_ stops further splitting after the empty field that a final comma adds. Example: "a, b,"
// gives "a", "b" and an empty field at the line's end.
bool UnixFields::SplitTo(std::size_t count) {
    // Locals, not members, in the loops: the stores into spans_ would otherwise make the compiler
    // reload them at every byte.
    const char* const data = line_.data();
    const std::size_t n = line_.size();
    const std::size_t wanted = count < kMaxFields ? count : kMaxFields;
    std::size_t p = pos_;
    std::size_t have = count_;
    while (have < wanted && !done_ && p < n) {
        FieldSpan& span = spans_[have++];
        // Only a quote at the start of a field opens a quoted field; anywhere else a quote is an
        // ordinary byte.
        if (data[p] == '"') {
            span.quoted = true;
            span.begin = ++p;
            span.end = n;
            while (p < n) {
                if (data[p] != '"') {
                    ++p;
                } else if (p + 1 < n && data[p + 1] == '"') {
                    p += 2;
                } else {
                    // The closing quote lies outside [begin, end) and is consumed, so after lies
                    // just past it; end was preset to n so an unclosed quote runs to the line's
                    // end.
                    span.end = p++;
                    break;
                }
            }
        } else {
            span.quoted = false;
            span.begin = p;
            while (p < n && !IsBlank(data[p]) && data[p] != ',') {
                ++p;
            }
            span.end = p;
        }
        span.after = p;
        while (p < n && IsBlank(data[p])) {
            ++p;
        }
        if (p < n && data[p] == ',') {
            if (++p == n && have < kMaxFields) {
                spans_[have++] = FieldSpan{n, n, n, false};  // the empty field after a final comma
                done_ = true;
            }
            while (p < n && IsBlank(data[p])) {
                ++p;
            }
        }
    }
    pos_ = p;
    count_ = have;
    // The check compares with the count asked for, not the capped one, so a count above kMaxFields
    // never returns true.
    return count_ >= count;
}

// Unquoted fields are copied as they stand; in a quoted one each "" becomes one quote, so the raw
// bytes a""b give a"b.
std::string UnixFields::Text(std::size_t i) const {
    const std::string_view raw = (*this)[i];
    std::string text;
    if (!spans_[i].quoted) {
        text.assign(raw);
        return text;
    }
    text.reserve(raw.size());
    for (std::size_t p = 0; p < raw.size(); ++p) {
        text.push_back(raw[p]);
        if (raw[p] == '"') {
            ++p;  // "" stands for one quote
        }
    }
    return text;
}

// With more than one field, the bytes run as they stand from the first field's begin to the last
// one's end; the blanks, commas and quotes between them are included, and no "" is undone.
std::string UnixFields::TextOf(std::size_t first, std::size_t last) const {
    if (first == last) {
        return Text(first);
    }
    return std::string(line_.substr(spans_[first].begin, spans_[last].end - spans_[first].begin));
}

// Skips exactly one separator, so any further blanks belong to the name: in "x  y", NameAfter(0)
// gives " y".
std::string_view UnixFields::NameAfter(std::size_t i) const {
    std::size_t p = spans_[i].after;
    if (p < line_.size() && (IsBlank(line_[p]) || line_[p] == ',')) {
        ++p;
    }
    return line_.substr(p);
}

// Field i + 1 must already be split; the gap runs from just past field i, its closing quote
// included, to the next field's begin.
bool UnixFields::CommaBetween(std::size_t i) const {
    const std::string_view gap =
        line_.substr(spans_[i].after, spans_[i + 1].begin - spans_[i].after);
    return gap.find(',') != std::string_view::npos;
}

// A limit of nine digits keeps the value within int. An empty text passes when minDigits is 0 and
// reads as 0, and UnitByteCount relies on this when there is no fraction.
std::optional<int> Digits(std::string_view text, std::size_t minDigits, std::size_t maxDigits) {
    if (text.size() < minDigits || text.size() > maxDigits || text.size() > 9) {
        return std::nullopt;
    }
    int value = 0;
    for (const char c : text) {
        if (!IsDigit(c)) {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<std::int64_t> ByteCount(std::string_view text) {
    std::int64_t value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars accepts a leading minus but no plus sign and no blanks, and it reports an
    // out-of-range value as an error, so an overflowing count is rejected as well.
    const auto [ptr, ec] = std::from_chars(first, last, value);
    // A negative size is no size: totals and progress must never count it.
    if (text.empty() || ec != std::errc{} || ptr != last || value < 0) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int64_t> GroupedByteCount(std::string_view text) {
    const std::size_t separatorAt = text.find_first_of(",.");
    if (separatorAt == std::string_view::npos) {
        // Without a separator only plain digits pass, so no sign ever reaches ByteCount.
        return text.find_first_not_of("0123456789") == text.npos ? ByteCount(text) : std::nullopt;
    }
    const char separator = text[separatorAt];
    if (separatorAt == 0 || separatorAt > 3) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    std::size_t sinceSeparator = 0;
    for (std::size_t p = 0; p < text.size(); ++p) {
        const char c = text[p];
        // Each later separator must close a group of exactly three digits, and the final group
        // must have three as well. A separator of the other kind fails IsDigit below, so
        // "1,234.567" and "12,34" are rejected. Example: "1,234,567" gives 1234567.
        if (c == separator && p >= separatorAt) {
            if (p > separatorAt && sinceSeparator != 3) {
                return std::nullopt;
            }
            sinceSeparator = 0;
            continue;
        }
        // Checked before the multiply, so value * 10 + 9 always stays within int64.
        if (!IsDigit(c) || value > (kMaxByteCount - 9) / 10) {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        ++sinceSeparator;
    }
    return sinceSeparator == 3 ? std::optional<std::int64_t>(value) : std::nullopt;
}

// The unit letter is read in any case, and a text without one gives no value. Example: "33.5k"
// gives 33 * 1024 + (5 * 1024 + 5) / 10 = 33792 + 512 = 34304; the added scale / 2 rounds half up.
std::optional<std::int64_t> UnitByteCount(std::string_view text) {
    if (text.size() < 2) {
        return std::nullopt;
    }
    int shift = 0;
    switch (Upper(text.back())) {
        case 'K':
            shift = 10;
            break;
        case 'M':
            shift = 20;
            break;
        case 'G':
            shift = 30;
            break;
        case 'T':
            shift = 40;
            break;
        default:
            return std::nullopt;
    }
    text.remove_suffix(1);
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    const std::optional<int> wholeValue = Digits(whole, 1, 6);
    const std::optional<int> fractionValue = Digits(fraction, 0, 3);
    // A point must have digits after it, so "3.K" fails; more than three fraction digits fail too.
    if (!wholeValue || !fractionValue || (point != text.npos && fraction.empty())) {
        return std::nullopt;
    }
    std::int64_t scale = 1;
    for (std::size_t i = 0; i < fraction.size(); ++i) {
        scale *= 10;
    }
    // Whole part up to 999 999 and a shift of at most 40 bits stay far inside 64 bits.
    const std::int64_t unit = std::int64_t{1} << shift;
    return std::int64_t{*wholeValue} * unit +
           (std::int64_t{*fractionValue} * unit + scale / 2) / scale;
}

int ExactMonthNumber(std::string_view text) {
    if (text.size() != 3) {
        return 0;
    }
    const auto is = [text](std::string_view name) { return text == name; };
    switch (text[0]) {
        case 'J':
            return is("Jan") ? 1 : is("Jun") ? 6 : is("Jul") ? 7 : 0;
        case 'F':
            return is("Feb") ? 2 : 0;
        case 'M':
            return is("Mar") ? 3 : is("May") ? 5 : 0;
        case 'A':
            return is("Apr") ? 4 : is("Aug") ? 8 : 0;
        case 'S':
            return is("Sep") ? 9 : 0;
        case 'O':
            return is("Oct") ? 10 : 0;
        case 'N':
            return is("Nov") ? 11 : 0;
        case 'D':
            return is("Dec") ? 12 : 0;
        default:
            return 0;
    }
}

int MonthNumberAnyCase(std::string_view text) {
    if (text.size() != 3) {
        return 0;
    }
    // The first letter is raised and the other two are lowered with 0x20, so "SEP" and "sep" both
    // become "Sep" before the exact match.
    const std::array<char, 3> wanted = {Upper(text[0]), static_cast<char>(Upper(text[1]) | 0x20),
                                        static_cast<char>(Upper(text[2]) | 0x20)};
    return ExactMonthNumber(std::string_view(wanted.data(), wanted.size()));
}

// Examples: 69 gives 2069, 70 gives 1970 and 103 gives 2003; any other digit count returns the
// value unchanged.
int FullYear(int value, std::size_t digits) {
    if (digits == 2) {
        return value < 70 ? 2000 + value : 1900 + value;
    }
    if (digits == 3) {
        return 1900 + value;
    }
    return value;
}

// On failure time is left untouched. Feb 29 passes in 2000 but not in 1900. dayPadded is set only
// for a day below 10 that was written with two digits, such as "05".
bool SetDate(RemoteTime& time, int year, int month, int day, bool dayWrittenPadded) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month)) {
        return false;
    }
    time.precision = RemoteTime::Precision::kDay;
    time.yearKnown = true;
    time.year = year;
    time.month = month;
    time.day = day;
    time.dayPadded = dayWrittenPadded && day < 10;
    return true;
}

bool ReadNumericDate(std::string_view text, RemoteTime& time) {
    std::array<std::string_view, 3> parts;
    // Mixed separators such as "2002-09/02" fail both splits.
    if (!SplitThree(text, '-', parts) && !SplitThree(text, '/', parts)) {
        return false;
    }
    // A four-digit first part means year-month-day, and anything else means month-day-year.
    // Examples: "04-27-00" gives 2000-04-27, and "2002-09-02" gives 2002-09-02 with the day
    // padded.
    if (parts[0].size() == 4) {
        const auto year = Digits(parts[0], 4, 4);
        const auto month = Digits(parts[1], 1, 2);
        const auto day = Digits(parts[2], 1, 2);
        return year && month && day && SetDate(time, *year, *month, *day, parts[2].size() == 2);
    }
    const auto month = Digits(parts[0], 1, 2);
    const auto day = Digits(parts[1], 1, 2);
    const auto year = Digits(parts[2], 2, 4);
    return month && day && year &&
           SetDate(time, FullYear(*year, parts[2].size()), *month, *day, parts[1].size() == 2);
}

bool ReadClock(std::string_view text, RemoteTime& time) {
    int meridiem = 0;  // 1 for AM, 2 for PM
    // More than two characters are needed, so a bare "AM" is never stripped. Example: "09:09PM"
    // leaves "09:09" with meridiem 2, and the text ends as hour 21, minute 9, at precision
    // kMinute.
    if (text.size() > 2) {
        const char last = Upper(text.back());
        const char before = Upper(text[text.size() - 2]);
        if (last == 'M' && (before == 'A' || before == 'P')) {
            meridiem = before == 'A' ? 1 : 2;
            text.remove_suffix(2);
        }
    }
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    std::string_view rest = text.substr(colon + 1);
    const std::size_t secondColon = rest.find(':');
    const auto hour = Digits(text.substr(0, colon), 1, 2);
    // Minutes need exactly two digits and hours one or two; an hour above 23 fails before any
    // AM/PM is applied.
    const auto minute = Digits(rest.substr(0, secondColon), 2, 2);
    if (!hour || !minute || *hour > 23 || *minute > 59) {
        return false;
    }
    int second = 0;
    if (secondColon != std::string_view::npos) {
        rest = rest.substr(secondColon + 1);
        const std::size_t point = rest.find('.');
        // A fraction after the seconds must have one to nine digits and is then dropped; seconds
        // may be 60.
        if (point != std::string_view::npos && !Digits(rest.substr(point + 1), 1, 9)) {
            return false;
        }
        const auto seconds = Digits(rest.substr(0, point), 2, 2);
        if (!seconds || *seconds > 60) {
            return false;
        }
        second = *seconds;
    }
    time.precision = secondColon == std::string_view::npos ? RemoteTime::Precision::kMinute
                                                           : RemoteTime::Precision::kSecond;
    time.hour = *hour;
    time.minute = *minute;
    time.second = second;
    time.hourUnpadded = colon == 1;
    return meridiem == 0 || ApplyMeridiem(meridiem == 1 ? "AM" : "PM", time);
}

bool ApplyMeridiem(std::string_view text, RemoteTime& time) {
    // Only hours 1 to 12 take a meridiem: 12 AM becomes 0, 12 PM stays 12 and 9 PM becomes 21.
    if (text.size() != 2 || Upper(text[1]) != 'M' || time.hour < 1 || time.hour > 12) {
        return false;
    }
    const char which = Upper(text[0]);
    if (which != 'A' && which != 'P') {
        return false;
    }
    time.hour = time.hour % 12 + (which == 'P' ? 12 : 0);
    time.hourUnpadded = false;
    return true;
}

std::optional<RemoteTime> UtcTime(std::int64_t seconds) {
    constexpr std::int64_t kDaySeconds = 86400;
    constexpr std::int64_t kLast = 253402300799;  // 9999-12-31 23:59:59
    // Refusing negative seconds also keeps the divisions below free of negative truncation.
    if (seconds < 0 || seconds > kLast) {
        return std::nullopt;
    }
    // Days since 1970-01-01 to a civil date, counting in 400-year eras from 0000-03-01.
    const std::int64_t days = seconds / kDaySeconds + 719468;
    const std::int64_t era = days / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;  // March is 0
    const int day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const int month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    const int year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    const std::int64_t ofDay = seconds % kDaySeconds;

    RemoteTime time;
    time.precision = RemoteTime::Precision::kSecond;
    time.yearKnown = true;
    time.year = year;
    time.month = month;
    time.day = day;
    time.hour = static_cast<int>(ofDay / 3600);
    time.minute = static_cast<int>(ofDay / 60 % 60);
    time.second = static_cast<int>(ofDay % 60);
    time.dayPadded = day < 10;
    time.utc = true;
    return time;
}

char LetterOfKind(EntryKind kind) {
    switch (kind) {
        case EntryKind::kFolder:
        case EntryKind::kParent:
            return 'd';
        case EntryKind::kLink:
            return 'l';
        case EntryKind::kFile:
            return '-';
        case EntryKind::kOther:
            break;
    }
    return '\0';
}

// An empty name gives a default-constructed LineReading, while "." and ".." give NotEntry();
// neither one becomes an entry.
LineReading EntryNamed(std::string_view name, EntryKind kind) {
    if (name.empty()) {
        return {};
    }
    if (name == "." || name == "..") {
        return NotEntry();
    }
    LineReading reading;
    reading.kind = LineKind::kEntry;
    reading.entry.name.assign(name);
    reading.entry.kind = kind;
    reading.entry.typeLetter = LetterOfKind(kind);
    return reading;
}

}  // namespace kovra::listing
