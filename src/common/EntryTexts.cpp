/*
 * Turns a listed entry's fields into the texts a front end shows: the date, the Size column, the
 * attributes and the raw byte count. A UTC time from a machine listing first passes through
 * LocalTime, which moves it to the local zone and picks ls's minute-or-year form, and ModifiedText
 * then writes whatever that gives. MonthNumber maps a month's abbreviation back to its number.
 */
#include "common/EntryTexts.h"

#include <ctime>

namespace kovra {
namespace {

// Two digits, or one when unpadded allows it.
void AppendNumber(std::string& text, int value, bool padded) {
    // With padding, 5 becomes "05"; without it, "5". Values of 10 and above are never changed.
    if (padded && value < 10) {
        text.push_back('0');
    }
    text += std::to_string(value);
}

}  // namespace

int MonthNumber(std::string_view abbreviation) {
    // The match is exact, so "jan" gives 0. Index 0 is January, which is why 1 is added.
    for (std::size_t i = 0; i < kMonthAbbreviations.size(); ++i) {
        if (kMonthAbbreviations[i] == abbreviation) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

RemoteTime LocalTime(const RemoteTime& time, std::time_t now) {
    // Only a known UTC time is converted. A time a Unix listing gave in the server's own zone
    // passes through untouched.
    if (!time.utc || time.precision == RemoteTime::Precision::kNone) {
        return time;
    }
    std::tm parts{};
    parts.tm_year = time.year - 1900;
    parts.tm_mon = time.month - 1;
    parts.tm_mday = time.day;
    parts.tm_hour = time.hour;
    parts.tm_min = time.minute;
    parts.tm_sec = time.second;
    // timegm reads the fields as UTC. tm_year counts from 1900 and tm_mon from 0, which is why the
    // fields above were shifted.
    const std::time_t seconds = timegm(&parts);
    std::tm local{};
    // If the conversion fails, the UTC fields come back unchanged and are still marked UTC.
    if (localtime_r(&seconds, &local) == nullptr) {
        return time;
    }
    RemoteTime shown = time;
    shown.utc = false;
    shown.dayPadded = true;
    shown.hourUnpadded = false;
    shown.year = local.tm_year + 1900;
    shown.month = local.tm_mon + 1;
    shown.day = local.tm_mday;
    shown.hour = local.tm_hour;
    shown.minute = local.tm_min;
    shown.second = local.tm_sec;
    // As ls writes a date: the time of day within the last half year, else the year.
    constexpr std::time_t kHalfYear = 183L * 24 * 3600;
    constexpr std::time_t kClockSkew = 3600;
    // With 183 days as the window: a file changed 100 days ago shows its time of day and no year,
    // and one changed 200 days ago shows its year. A time up to an hour ahead of now still counts
    // as recent.
    if (seconds > now - kHalfYear && seconds <= now + kClockSkew) {
        shown.precision = RemoteTime::Precision::kMinute;
        shown.yearKnown = false;
    } else {
        shown.precision = RemoteTime::Precision::kDay;
    }
    return shown;
}

std::string ModifiedText(const RemoteTime& listed, std::time_t now) {
    const RemoteTime time = LocalTime(listed, now);
    // Checking the month before it indexes kMonthAbbreviations keeps the lookup inside the array's
    // 12 entries.
    if (time.precision == RemoteTime::Precision::kNone || time.month < 1 || time.month > 12) {
        return {};
    }
    std::string text;
    text.reserve(16);
    text.append(kMonthAbbreviations[static_cast<std::size_t>(time.month - 1)]).push_back(' ');
    AppendNumber(text, time.day, time.dayPadded);
    text.push_back(' ');
    if (time.yearKnown) {
        // Listings write four digits for a year.
        const std::string year = std::to_string(time.year);
        // Year 987 is written as "0987". A negative year is left as it is.
        if (time.year >= 0 && year.size() < 4) {
            text.append(4 - year.size(), '0');
        }
        text += year;
        if (time.precision == RemoteTime::Precision::kDay) {
            return text;
        }
        text.push_back(' ');
    }
    AppendNumber(text, time.hour, !time.hourUnpadded);
    text.push_back(':');
    AppendNumber(text, time.minute, true);
    if (time.precision == RemoteTime::Precision::kSecond) {
        text.push_back(':');
        AppendNumber(text, time.second, true);
    }
    return text;
}

std::string EntrySizeText(const RemoteEntry& entry) {
    if (entry.typeLetter == 'd' || !entry.size) {
        return {};
    }
    return SizeText(*entry.size);
}

std::string AttributesText(const RemoteEntry& entry) {
    // A folder always gets 'd', whatever its type letter says. A missing letter ('\0') is written
    // as '-'.
    const char letter = entry.IsFolder() ? 'd' : entry.typeLetter == '\0' ? '-' : entry.typeLetter;
    // Example: a link that MLSD showed as its folder has permissions starting with 'l' but the
    // letter 'd', so only "d" is returned.
    if (!entry.permissions.empty() && entry.permissions.front() == letter) {
        return entry.permissions;
    }
    return std::string(1, letter);
}

std::string ByteCountText(const RemoteEntry& entry) {
    return entry.size ? std::to_string(*entry.size) : entry.unreadSize;
}

}  // namespace kovra
