/*
 * Reads and writes the window layout as QSettings-style INI text. ParseWindowLayout walks the text
 * line by line, keeps only keys inside the [frame] section, and looks each one up in kKeys,
 * decoded by ByteArrayValue, and kWidthsKeys, decoded by WidthsValue. Both decoders first undo the
 * escaping with UnescapedValue. FormatWindowLayout walks the same tables in the other direction,
 * so a key added to a table is both read and written. ReadWindowLayout and SaveWindowLayout only
 * join this text to window.ini in the data folder.
 */
#include "settings/WindowLayout.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/Numbers.h"

#include "settings/AtomicFile.h"

namespace kovra {
namespace {

constexpr std::string_view kSection = "[frame]";
constexpr std::string_view kByteArrayStart = "@ByteArray(";
constexpr std::string_view kByteArrayEnd = ")";

// Ties an INI key name to the WindowLayout member it fills; the member pointer lets one loop serve
// every byte-array key.
struct Key {
    std::string_view name;
    std::optional<std::string> WindowLayout::*field;
};
constexpr std::array<Key, 3> kKeys = {{
    {"geometry", &WindowLayout::geometry},
    {"leftSplitter", &WindowLayout::leftSplitter},
    {"bottomSplitter", &WindowLayout::bottomSplitter},
}};

struct WidthsKey {
    std::string_view name;
    std::vector<int> WindowLayout::*field;
};
constexpr std::array<WidthsKey, 2> kWidthsKeys = {{
    {"localColumns", &WindowLayout::localColumns},
    {"remoteColumns", &WindowLayout::remoteColumns},
}};
// No list has more columns, and no screen is this wide: anything more was not written by us.
constexpr std::size_t kMaxColumns = 64;
constexpr int kMaxWidth = 100000;

// Strips blanks, tabs and CRs from both ends, so CR LF files read like LF ones; all-blank text
// gives an empty view.
std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The characters of a value as QSettings escapes them: quotes group, a backslash escapes (\x
// takes every hex digit that follows, a digit every octal one), other bytes are UTF-8. Nothing
// when the text is not such a value or holds more than one (an unquoted comma makes a list).
std::optional<std::u32string> UnescapedValue(std::string_view text) {
    std::u32string value;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"') {
            // Quotes toggle a quoted run and are dropped; they only matter so that a comma inside
            // them stays part of the value.
            quoted = !quoted;
            ++i;
        } else if (c == ',' && !quoted) {
            return std::nullopt;
        } else if (c == '\\') {
            // A backslash at the very end escapes nothing and makes the whole value invalid.
            if (++i == text.size()) {
                return std::nullopt;
            }
            const char e = text[i++];
            static constexpr std::string_view kFrom = "abfnrtv\"'\\?";
            static constexpr std::string_view kTo = "\a\b\f\n\r\t\v\"'\\?";
            if (const auto at = kFrom.find(e); at != std::string_view::npos) {
                value += static_cast<char32_t>(static_cast<unsigned char>(kTo[at]));
            } else if (e == 'x') {
                std::uint32_t code = 0;
                std::size_t digits = 0;
                // At most eight hex digits are taken, and a ninth is read as an ordinary
                // character; for example, \x123456789 gives code 0x12345678 followed by '9'.
                for (; i < text.size() && HexDigitValue(text[i]) >= 0 && digits < 8;
                     ++i, ++digits) {
                    code = code * 16 + static_cast<std::uint32_t>(HexDigitValue(text[i]));
                }
                if (digits == 0) {
                    return std::nullopt;
                }
                value += static_cast<char32_t>(code);
            } else if (e >= '0' && e <= '7') {
                std::uint32_t code = static_cast<std::uint32_t>(e - '0');
                // The first octal digit is e and up to ten more follow, eleven in all; for
                // example, \101 gives 65, the letter A.
                for (std::size_t digits = 1;
                     i < text.size() && text[i] >= '0' && text[i] <= '7' && digits < 11;
                     ++i, ++digits) {
                    code = code * 8 + static_cast<std::uint32_t>(text[i] - '0');
                }
                value += static_cast<char32_t>(code);
            } else {
                return std::nullopt;
            }
        } else if (c < 0x80) {
            value += static_cast<char32_t>(c);
            ++i;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < text.size() &&
                   (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
            // Bytes 0x80 to 0xFF of a byte array are written as those code points, in UTF-8.
            value += static_cast<char32_t>(((c & 0x1F) << 6) |
                                           (static_cast<unsigned char>(text[i + 1]) & 0x3F));
            // Both bytes are consumed; for example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9. A lead
            // byte of 0xE0 or more, or a stray continuation byte, falls to the rejection below.
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    // An unclosed quote rejects the value, even when every character before it was valid.
    if (quoted) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> ByteArrayValue(std::string_view text) {
    const std::optional<std::u32string> value = UnescapedValue(text);
    const std::u32string start(kByteArrayStart.begin(), kByteArrayStart.end());
    // The bytes are what lies between the prefix and the final ')', so "@ByteArray()" gives an
    // empty but present string.
    if (!value || value->size() < start.size() + kByteArrayEnd.size() ||
        value->compare(0, start.size(), start) != 0 || value->back() != U')') {
        return std::nullopt;
    }
    std::string bytes;
    for (std::size_t i = start.size(); i + 1 < value->size(); ++i) {
        // Each decoded code point must fit in one byte; for example, \x100 rejects the whole array
        // rather than being truncated.
        if ((*value)[i] > 0xFF) {
            return std::nullopt;
        }
        bytes += static_cast<char>((*value)[i]);
    }
    return bytes;
}

// "120 0 96": a width per column, each a decimal number. Nothing when the text is anything else.
std::optional<std::vector<int>> WidthsValue(std::string_view text) {
    const std::optional<std::u32string> value = UnescapedValue(text);
    if (!value) {
        return std::nullopt;
    }
    std::string plain;
    for (const char32_t c : *value) {
        // Only digits and blanks pass, so a minus sign or a tab rejects the list and no width can
        // be negative. Escapes are undone first, so a quoted list still reads.
        if (c != U' ' && (c < U'0' || c > U'9')) {
            return std::nullopt;
        }
        plain += static_cast<char>(c);
    }
    std::vector<int> widths;
    std::size_t at = 0;
    while ((at = plain.find_first_not_of(' ', at)) != std::string::npos) {
        const std::size_t end = std::min(plain.find(' ', at), plain.size());
        int width = 0;
        const auto [stop, error] = std::from_chars(plain.data() + at, plain.data() + end, width);
        // from_chars must consume the whole run. A number too large for int reports an error, one
        // above kMaxWidth is refused, and a 65th width rejects the whole list.
        if (error != std::errc() || stop != plain.data() + end || width > kMaxWidth ||
            widths.size() == kMaxColumns) {
            return std::nullopt;
        }
        widths.push_back(width);
        at = end;
    }
    return widths;
}

}  // namespace

WindowLayout ParseWindowLayout(const std::string& text, std::vector<std::string>& warnings) {
    WindowLayout layout;
    bool inSection = false;
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        std::size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string::npos) {
            lineEnd = text.size();
        }
        const std::string_view line =
            Trimmed(std::string_view(text).substr(lineStart, lineEnd - lineStart));
        // Lines are split on LF alone; a trailing CR is removed by Trimmed.
        lineStart = lineEnd + 1;
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            // Any other section header ends [frame], and keys before the first header or under
            // other sections are skipped.
            inSection = line == kSection;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inSection || equals == std::string_view::npos) {
            continue;
        }
        const std::string_view name = Trimmed(line.substr(0, equals));
        // A key that appears twice keeps the later valid value. A later invalid one only adds a
        // warning and leaves the earlier value in place.
        for (const WidthsKey& key : kWidthsKeys) {
            if (name != key.name) {
                continue;
            }
            if (auto widths = WidthsValue(Trimmed(line.substr(equals + 1)))) {
                layout.*key.field = std::move(*widths);
            } else {
                warnings.push_back(std::string(kWindowLayoutFileName) + ": \"" + std::string(name) +
                                   "\" is not a list of widths; it is not used");
            }
        }
        for (const Key& key : kKeys) {
            if (name != key.name) {
                continue;
            }
            if (auto bytes = ByteArrayValue(Trimmed(line.substr(equals + 1)))) {
                layout.*key.field = std::move(*bytes);
            } else {
                warnings.push_back(std::string(kWindowLayoutFileName) + ": \"" + std::string(name) +
                                   "\" is not a byte array; it is not used");
            }
        }
    }
    return layout;
}

std::string FormatWindowLayout(const WindowLayout& layout) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text = std::string(kSection) + "\n";
    for (const Key& key : kKeys) {
        const std::optional<std::string>& bytes = layout.*key.field;
        if (!bytes) {
            continue;
        }
        text += std::string(key.name) + "=" + std::string(kByteArrayStart);
        // Every byte as two hex digits: the next escape ends the digits, for QSettings too.
        for (const char c : *bytes) {
            const auto b = static_cast<unsigned char>(c);
            text += "\\x";
            text += kHex[b >> 4];
            text += kHex[b & 0xF];
        }
        text += std::string(kByteArrayEnd) + "\n";
    }
    for (const WidthsKey& key : kWidthsKeys) {
        const std::vector<int>& widths = layout.*key.field;
        // An empty list is left out, and a missing key reads back as an empty list, so formatting
        // then parsing keeps it.
        if (widths.empty()) {
            continue;
        }
        text += std::string(key.name) + "=";
        for (std::size_t i = 0; i < widths.size(); ++i) {
            // Each width is clamped to 0..kMaxWidth so it passes WidthsValue's range check; for
            // example, -5 is written as 0.
            text += (i == 0 ? "" : " ") + std::to_string(std::clamp(widths[i], 0, kMaxWidth));
        }
        text += "\n";
    }
    return text;
}

LoadReport ReadWindowLayout(const std::filesystem::path& dataFolder, WindowLayout& layout) {
    LoadReport report;
    layout = WindowLayout{};
    const std::filesystem::path file = dataFolder / kWindowLayoutFileName;
    if (!PathExists(file)) {
        return report;
    }
    std::string contents;
    // A read error goes into report.status and leaves the layout empty; parse problems only add
    // warnings.
    report.status = ReadWholeFile(file, contents);
    if (report.Ok()) {
        layout = ParseWindowLayout(contents, report.warnings);
    }
    return report;
}

Status SaveWindowLayout(const std::filesystem::path& dataFolder, const WindowLayout& layout) {
    // The whole text is rewritten each time, so comments, other sections and keys the parser
    // skipped are not kept.
    return WriteFileAtomically(dataFolder / kWindowLayoutFileName, FormatWindowLayout(layout));
}

}  // namespace kovra
