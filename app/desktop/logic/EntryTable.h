#pragma once
// The rows of a large remote listing, kept small: a listing of 100 000 entries is held in about a
// third of what as many RemoteEntry values take. Owners, groups and permission texts repeat from
// row to row and are kept once; a time is packed; link targets, unreadable sizes and shown names
// that differ from the server's (another character set), which few rows have, are kept aside. A
// row reads back as the entry that went in.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/RemoteEntry.h"

namespace kovra::desktop {

class EntryTable {
  public:
    void Clear();
    void Append(const RemoteEntry& entry);
    std::size_t Size() const { return rows_.size(); }

    // The row as the entry it was made from.
    RemoteEntry Entry(std::size_t row) const;
    // The server's bytes for the row's name: what commands about it send.
    const std::string& Name(std::size_t row) const { return rows_[row].name; }
    // The name as the list shows it and sorts by.
    const std::string& ShownName(std::size_t row) const;
    EntryKind Kind(std::size_t row) const { return rows_[row].kind; }
    char TypeLetter(std::size_t row) const { return rows_[row].typeLetter; }
    std::string_view Owner(std::size_t row) const { return texts_[rows_[row].owner]; }
    std::string_view Group(std::size_t row) const { return texts_[rows_[row].group]; }
    std::string_view Permissions(std::size_t row) const { return texts_[rows_[row].permissions]; }

    // Shows the row under another name until the folder is listed again; the server's bytes stay.
    void SetShownName(std::size_t row, const std::string& name);
    // Puts the rows in this order: order[i] is the row that becomes row i.
    void Reorder(const std::vector<std::size_t>& order);

  private:
    static constexpr std::uint32_t kNone = UINT32_MAX;
    // A RemoteTime in 12 bytes.
    struct PackedTime {
        std::int16_t year = 0;
        std::uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
        std::uint8_t precision = 0;
        std::uint8_t flags = 0;  // year known, day padded, hour unpadded, UTC
    };
    struct Row {
        std::string name;
        std::int64_t size = -1;  // -1: none
        std::uint32_t owner = 0;
        std::uint32_t group = 0;
        std::uint32_t permissions = 0;
        std::uint32_t extra = kNone;  // index into extras_
        PackedTime modified;
        EntryKind kind = EntryKind::kFile;
        char typeLetter = '\0';
    };
    struct Extra {
        std::string linkTarget;
        std::string unreadSize;
        std::string shownName;  // empty when the row shows its own name
    };

    std::uint32_t Intern(const std::string& text);
    static PackedTime Pack(const RemoteTime& time);
    static RemoteTime Unpack(const PackedTime& time);

    std::deque<Row> rows_;  // grows without moving what it holds: no doubled peak
    std::vector<Extra> extras_;
    std::vector<std::string> texts_;  // owners, groups and permission texts, each once
    std::unordered_map<std::string, std::uint32_t> textIndex_;
};

}  // namespace kovra::desktop
