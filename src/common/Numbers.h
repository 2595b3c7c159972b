#pragma once
// Numbers read from text that people or servers wrote: whole decimal numbers only, checked to fit.

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kovra {

// The value of one hexadecimal digit of either case; -1 for any other character.
inline int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// A text of decimal digits only (no sign, no blanks) whose value fits an int.
inline std::optional<int> DecimalNumber(std::string_view text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// A decimal number from 1 to 65535.
inline std::optional<std::uint16_t> PortNumber(std::string_view text) {
    const std::optional<int> value = DecimalNumber(text);
    if (!value || *value < 1 || *value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(*value);
}

}  // namespace kovra
