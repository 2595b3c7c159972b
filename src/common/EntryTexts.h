#pragma once
// The texts a front end shows for a remote entry, the same in the window and on the command line:
// its size, its size as listed, and its date as a Unix listing writes it.

#include <array>
#include <ctime>
#include <string>
#include <string_view>

#include "common/SizeText.h"
#include "core/RemoteEntry.h"

namespace kovra {

// English month abbreviations, as Unix listings write them; January first.
inline constexpr std::array<std::string_view, 12> kMonthAbbreviations = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// 1 to 12 for a month's abbreviation (exact case), 0 for any other text.
int MonthNumber(std::string_view abbreviation);

// A UTC time (from a machine listing) as the local time zone's date, written as ls writes one:
// to the minute when it lies within the last half year before now, else to the day with its year.
// Any other time as it is.
RemoteTime LocalTime(const RemoteTime& time, std::time_t now);

// The date as the listing wrote it, its fields joined by single blanks: "Jun 20 14:24",
// "Jun 05 14:24:05", "Jan 3 2010", and "Jan 03 2010 14:24" when a listing gave both a year and a
// time; a UTC time as LocalTime gives it. Empty when the time is unknown (Precision::kNone).
std::string ModifiedText(const RemoteTime& time, std::time_t now = std::time(nullptr));

// The Size column: SizeText of the size; empty for a folder (the parent row too, when listed as
// one) and when the listing gave no size.
std::string EntrySizeText(const RemoteEntry& entry);

// The attributes a transfer reads a row's kind from: the permissions as listed ("drwxr-xr-x"),
// or, when the listing gave none or they disagree with the entry's kind (Windows and VMS
// listings, a link MLSD showed as its folder), the kind's ls letter alone.
std::string AttributesText(const RemoteEntry& entry);

// The size as listed: the byte count in decimal, or the size field as it was when it was not one.
std::string ByteCountText(const RemoteEntry& entry);

}  // namespace kovra
