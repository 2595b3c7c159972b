/*
 * Encodes bytes as padded Base64 and decodes it back, with a 256-entry lookup table built at
 * compile time from the alphabet. Encoding packs three bytes into a 24-bit group and writes four
 * 6-bit indexes. Decoding shifts each 6-bit value into an accumulator and gives three bytes for
 * every four values, or one or two bytes when an "=" follows two or three values.
 */
#include "settings/Base64.h"

#include <array>

namespace kovra {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kNotInAlphabet = 0xFF;

constexpr std::array<std::uint8_t, 256> MakeDecodeTable() {
    std::array<std::uint8_t, 256> table{};
    // Every byte value starts as not in the alphabet, so only the 64 alphabet characters map to an
    // index from 0 to 63; "=" stays unmapped and is handled before the lookup.
    table.fill(kNotInAlphabet);
    for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> kDecodeTable = MakeDecodeTable();

}  // namespace

std::string Base64Encode(std::span<const std::uint8_t> bytes) {
    std::string text;
    // Four characters for each started group of three bytes: 4 bytes reserve (4 + 2) / 3 * 4 = 8.
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group =
            (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        text += kAlphabet[(group >> 18) & 0x3F];
        text += kAlphabet[(group >> 12) & 0x3F];
        text += kAlphabet[(group >> 6) & 0x3F];
        text += kAlphabet[group & 0x3F];
    }
    // One or two bytes are left over; e.g. the single byte 0x4D makes group 0x4D0000, whose
    // indexes 19 and 16 give "TQ", followed by "==".
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t group = std::uint32_t{bytes[i]} << 16;
        if (rest == 2) {
            group |= std::uint32_t{bytes[i + 1]} << 8;
        }
        text += kAlphabet[(group >> 18) & 0x3F];
        text += kAlphabet[(group >> 12) & 0x3F];
        text += rest == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=';
        text += '=';
    }
    return text;
}

std::vector<std::uint8_t> Base64Decode(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3 + 2);
    std::uint32_t accumulator = 0;
    int pending = 0;
    for (const char c : text) {
        if (c == '=') {
            if (pending == 3) {
                // Three values hold 18 bits, two bytes plus 2 padding bits; shifting by 10 and by
                // 2 drops those bits, and the casts keep the low 8 bits.
                bytes.push_back(static_cast<std::uint8_t>(accumulator >> 10));
                bytes.push_back(static_cast<std::uint8_t>(accumulator >> 2));
            } else if (pending == 2) {
                // Two values hold 12 bits: one byte plus 4 padding bits to drop.
                bytes.push_back(static_cast<std::uint8_t>(accumulator >> 4));
            }
            return bytes;
        }
        const std::uint8_t value = kDecodeTable[static_cast<unsigned char>(c)];
        if (value == kNotInAlphabet) {
            continue;  // CR, LF and stray characters
        }
        accumulator = (accumulator << 6) | value;
        if (++pending == 4) {
            bytes.push_back(static_cast<std::uint8_t>(accumulator >> 16));
            bytes.push_back(static_cast<std::uint8_t>(accumulator >> 8));
            bytes.push_back(static_cast<std::uint8_t>(accumulator));
            accumulator = 0;
            pending = 0;
        }
    }
    return bytes;
}

}  // namespace kovra
