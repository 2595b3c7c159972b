#pragma once
// One entry of a remote folder as data: what a listing line (or any other protocol's folder
// reading) says about it, with no display text. Windows and the command line make their texts
// and sort keys from it; walks decide by its kind.

#include <cstdint>
#include <optional>
#include <string>

namespace kovra {

enum class EntryKind {
    kFile,
    kFolder,
    kLink,
    kParent,  // the parent-folder row "..", as some servers list it
    kOther,   // devices, pipes, sockets: listed, never walked into or transferred as files
};

// When an entry was last changed, as far as the server said. A Unix listing gives a date and a
// time of day without a year for recent entries, and a date with a year for older ones.
struct RemoteTime {
    enum class Precision {
        kNone,    // no time was given, or it could not be read
        kDay,     // year, month and day
        kMinute,  // month, day, hour and minute; the year only when yearKnown
        kSecond,  // as kMinute, to the second; in UTC when a machine listing gave it
    };
    Precision precision = Precision::kNone;
    bool yearKnown = false;
    int year = 0;
    int month = 0;  // 1 to 12
    int day = 0;    // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
    // How the listing wrote the day and the hour, so that a text made from the time reads as the
    // server's did: servers write "Jun 05" or "Jun 5", and a few "9:05" for "09:05".
    bool dayPadded = false;
    bool hourUnpadded = false;
    // The fields are UTC (a machine listing, MLSD): shown in local time. Otherwise they are as
    // the server wrote them, in a zone nobody knows.
    bool utc = false;

    friend bool operator==(const RemoteTime&, const RemoteTime&) = default;
};

struct RemoteEntry {
    std::string name;  // the server's exact bytes: what every command about the entry sends
    // The name as shown, in UTF-8 (NameCharset::ShowName); empty when it is name itself, as it is
    // for most names.
    std::string shownName;
    EntryKind kind = EntryKind::kFile;
    // The listing's own type letter ('-', 'd', 'l', 'c', ...); '\0' when it gave none.
    char typeLetter = '\0';
    std::optional<std::int64_t> size;
    RemoteTime modified;
    std::string permissions;  // as listed ("drwxr-xr-x"); empty when not given
    std::string owner;
    std::string group;
    std::string linkTarget;  // links only, when the server said
    // The size field as listed when it is not a byte count ("big", "-5"), so that a message can
    // name it; empty otherwise.
    std::string unreadSize;

    bool IsFolder() const { return kind == EntryKind::kFolder; }
    // What windows show and downloads name their local files by.
    const std::string& ShownName() const { return shownName.empty() ? name : shownName; }

    friend bool operator==(const RemoteEntry&, const RemoteEntry&) = default;
};

}  // namespace kovra
