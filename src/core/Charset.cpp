#include "core/Charset.h"

#include <array>

namespace kovra {
namespace {

struct CharsetNames {
    Charset charset;
    std::string_view name;
    const char* iconv;
};

// Shift_JIS is read as Microsoft's code page 932: glibc's SHIFT_JIS turns "\" and "~" into the yen
// sign and the overline, and refuses them on the way back, while the servers that send Japanese
// names write code page 932, where the ASCII range stays ASCII.
constexpr std::array<CharsetNames, 10> kNames = {{
    {Charset::kAuto, "Auto", "ISO-8859-1"},
    {Charset::kUtf8, "UTF-8", "UTF-8"},
    {Charset::kLatin1, "ISO-8859-1", "ISO-8859-1"},
    {Charset::kLatin2, "ISO-8859-2", "ISO-8859-2"},
    {Charset::kLatin9, "ISO-8859-15", "ISO-8859-15"},
    {Charset::kWindows1250, "Windows-1250", "CP1250"},
    {Charset::kWindows1251, "Windows-1251", "CP1251"},
    {Charset::kWindows1252, "Windows-1252", "CP1252"},
    {Charset::kKoi8R, "KOI8-R", "KOI8-R"},
    {Charset::kShiftJis, "Shift_JIS", "CP932"},
}};

constexpr std::array<Charset, kNames.size()> kOffered = [] {
    std::array<Charset, kNames.size()> offered{};
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        offered[i] = kNames[i].charset;
    }
    return offered;
}();

const CharsetNames& NamesOf(Charset charset) {
    for (const CharsetNames& names : kNames) {
        if (names.charset == charset) {
            return names;
        }
    }
    return kNames.front();
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::span<const Charset> OfferedCharsets() {
    return kOffered;
}

std::string_view CharsetName(Charset charset) {
    return NamesOf(charset).name;
}

std::optional<Charset> CharsetNamed(std::string_view name) {
    for (const CharsetNames& names : kNames) {
        if (SameIgnoringCase(names.name, name)) {
            return names.charset;
        }
    }
    return std::nullopt;
}

Charset StoredCharset(std::string_view name) {
    return CharsetNamed(name).value_or(Charset::kAuto);
}

const char* IconvName(Charset charset) {
    return NamesOf(charset).iconv;
}

}  // namespace kovra
