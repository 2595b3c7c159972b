#pragma once
// The character set a server writes its names in, as a connection's setting: the names the
// settings files, the dialogs and the command line use for it, and the iconv name behind each.

#include <optional>
#include <span>
#include <string_view>

namespace kovra {

enum class Charset {
    kAuto,  // per name: UTF-8 when its bytes are valid UTF-8, else ISO-8859-1
    kUtf8,
    kLatin1,  // ISO-8859-1
    kLatin2,  // ISO-8859-2
    kLatin9,  // ISO-8859-15
    kWindows1250,
    kWindows1251,
    kWindows1252,
    kKoi8R,
    kShiftJis,
};

// Every set a user can choose, in the order the dialogs list them ("Auto" first).
std::span<const Charset> OfferedCharsets();
// The set's name as stored and shown: "Auto", "UTF-8", "ISO-8859-1", ..., "Shift_JIS".
std::string_view CharsetName(Charset charset);
// The set of that name, in any letter case; nothing when the name is none of CharsetName's.
std::optional<Charset> CharsetNamed(std::string_view name);
// A stored name read tolerantly: the empty text (a file older than the choice) and an unknown name
// are Auto.
Charset StoredCharset(std::string_view name);
// The name iconv knows the set by; for Auto, its fallback ISO-8859-1.
const char* IconvName(Charset charset);

}  // namespace kovra
