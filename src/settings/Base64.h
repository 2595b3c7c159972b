#pragma once
// Base64 with the standard alphabet of RFC 4648, as the settings files store encrypted values:
// padded with "=", on one line.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kovra {

std::string Base64Encode(std::span<const std::uint8_t> bytes);

// Lenient on purpose: CR, LF and any other character outside the alphabet are skipped, and the
// first "=" ends the text. Values left over without their "=" (a cut text) give no byte.
std::vector<std::uint8_t> Base64Decode(std::string_view text);

}  // namespace kovra
