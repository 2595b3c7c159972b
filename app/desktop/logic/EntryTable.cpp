/*
 * Append turns a RemoteEntry into a compact Row, and Entry builds the RemoteEntry back from it.
 * Owner, group and permission texts are interned: texts_ holds each once and textIndex_ finds it.
 * The time is packed into a PackedTime with bit flags, and the three rare strings go to extras_.
 * Rows hold only indices into texts_ and extras_. These stay valid because both vectors only grow
 * until Clear empties all four containers together.
 */
#include "EntryTable.h"

#include <utility>

namespace kovra::desktop {
namespace {

// One bit of PackedTime::flags per bool of RemoteTime: Pack ORs them and Unpack tests each; e.g.
// yearKnown with utc packs to 1|8 = 9.
enum : std::uint8_t { kYearKnown = 1, kDayPadded = 2, kHourUnpadded = 4, kUtc = 8 };

}  // namespace

void EntryTable::Clear() {
    rows_.clear();
    extras_.clear();
    texts_.clear();
    textIndex_.clear();
}

std::uint32_t EntryTable::Intern(const std::string& text) {
    // try_emplace inserts the next free index only for a new text: the first "root" gets
    // texts_.size() 0 and is appended, and a later "root" finds 0 with added false and pushes
    // nothing.
    auto [it, added] = textIndex_.try_emplace(text, static_cast<std::uint32_t>(texts_.size()));
    if (added) {
        texts_.push_back(text);
    }
    return it->second;
}

EntryTable::PackedTime EntryTable::Pack(const RemoteTime& time) {
    // Each field must fit its narrower packed type (int16 for year, uint8 for the rest) for Unpack
    // to give the same value back.
    PackedTime packed;
    packed.year = static_cast<std::int16_t>(time.year);
    packed.month = static_cast<std::uint8_t>(time.month);
    packed.day = static_cast<std::uint8_t>(time.day);
    packed.hour = static_cast<std::uint8_t>(time.hour);
    packed.minute = static_cast<std::uint8_t>(time.minute);
    packed.second = static_cast<std::uint8_t>(time.second);
    packed.precision = static_cast<std::uint8_t>(time.precision);
    packed.flags = static_cast<std::uint8_t>(
        (time.yearKnown ? kYearKnown : 0) | (time.dayPadded ? kDayPadded : 0) |
        (time.hourUnpadded ? kHourUnpadded : 0) | (time.utc ? kUtc : 0));
    return packed;
}

RemoteTime EntryTable::Unpack(const PackedTime& packed) {
    RemoteTime time;
    time.year = packed.year;
    time.month = packed.month;
    time.day = packed.day;
    time.hour = packed.hour;
    time.minute = packed.minute;
    time.second = packed.second;
    // The precision travels as its enum's number and is cast back here.
    time.precision = static_cast<RemoteTime::Precision>(packed.precision);
    time.yearKnown = (packed.flags & kYearKnown) != 0;
    time.dayPadded = (packed.flags & kDayPadded) != 0;
    time.hourUnpadded = (packed.flags & kHourUnpadded) != 0;
    time.utc = (packed.flags & kUtc) != 0;
    return time;
}

void EntryTable::Append(const RemoteEntry& entry) {
    Row row;
    row.name = entry.name;
    // -1 stands for no size; Entry restores a size only when the stored value is 0 or more.
    row.size = entry.size.value_or(-1);
    row.owner = Intern(entry.owner);
    row.group = Intern(entry.group);
    row.permissions = Intern(entry.permissions);
    // An Extra is made only when one of the three rare strings is non-empty; otherwise extra stays
    // kNone and Entry leaves those fields empty.
    if (!entry.linkTarget.empty() || !entry.unreadSize.empty() || !entry.shownName.empty()) {
        row.extra = static_cast<std::uint32_t>(extras_.size());
        extras_.push_back({entry.linkTarget, entry.unreadSize, entry.shownName});
    }
    row.modified = Pack(entry.modified);
    row.kind = entry.kind;
    row.typeLetter = entry.typeLetter;
    rows_.push_back(std::move(row));
}

RemoteEntry EntryTable::Entry(std::size_t index) const {
    // index must be below Size(): the deque is read without a bound check.
    const Row& row = rows_[index];
    RemoteEntry entry;
    entry.name = row.name;
    entry.kind = row.kind;
    entry.typeLetter = row.typeLetter;
    if (row.size >= 0) {
        entry.size = row.size;
    }
    entry.modified = Unpack(row.modified);
    entry.permissions = texts_[row.permissions];
    entry.owner = texts_[row.owner];
    entry.group = texts_[row.group];
    if (row.extra != kNone) {
        entry.linkTarget = extras_[row.extra].linkTarget;
        entry.unreadSize = extras_[row.extra].unreadSize;
        entry.shownName = extras_[row.extra].shownName;
    }
    return entry;
}

const std::string& EntryTable::ShownName(std::size_t index) const {
    const Row& row = rows_[index];
    // An empty shownName, or no Extra at all, falls back to the server's name.
    if (row.extra != kNone && !extras_[row.extra].shownName.empty()) {
        return extras_[row.extra].shownName;
    }
    return row.name;
}

void EntryTable::SetShownName(std::size_t index, const std::string& name) {
    Row& row = rows_[index];
    // A row without an Extra gets one only when the new name differs from the server's; naming it
    // back to its own name stores an empty shownName instead of a copy.
    if (row.extra == kNone) {
        if (name == row.name) {
            return;
        }
        row.extra = static_cast<std::uint32_t>(extras_.size());
        extras_.emplace_back();
    }
    extras_[row.extra].shownName = name == row.name ? std::string() : name;
}

void EntryTable::Reorder(const std::vector<std::size_t>& order) {
    // order must name every current row exactly once; e.g. {2, 0, 1} makes old row 2 the first
    // row. Extras are reached by index through each row, so they move with it untouched.
    std::deque<Row> sorted;
    for (std::size_t from : order) {
        sorted.push_back(std::move(rows_[from]));
    }
    rows_ = std::move(sorted);
}

}  // namespace kovra::desktop
