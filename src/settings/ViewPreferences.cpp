/*
 * Converts the view record to and from its fixed 40-byte form and moves that form between the data
 * folder and memory. kFields lists member pointers in file order, so encoding and decoding share
 * one loop shape, and the layout is defined in one place. Reading never fails: any problem leaves
 * the defaults and adds a warning. Saving writes the encoded bytes atomically.
 */
#include "settings/ViewPreferences.h"

#include <string>

#include "settings/AtomicFile.h"

namespace kovra {
namespace {

// Each field takes four bytes, so 40 bytes give ten fields, matching the ten member pointers in
// kFields.
constexpr std::size_t kFieldCount = kViewPreferencesSize / 4;

// The fields in file order.
constexpr std::array<std::int32_t ViewPreferences::*, kFieldCount> kFields = {
    &ViewPreferences::standardToolbar, &ViewPreferences::quickConnectBar,
    &ViewPreferences::statusBar,       &ViewPreferences::leftPane,
    &ViewPreferences::queuePane,       &ViewPreferences::viewStyle,
    &ViewPreferences::sortKey,         &ViewPreferences::sortDirection,
    &ViewPreferences::sizeColumn,      &ViewPreferences::modifiedColumn,
};

std::filesystem::path PreferencesFile(const std::filesystem::path& dataFolder) {
    return dataFolder / kViewPreferencesFileName;
}

}  // namespace

std::array<std::uint8_t, kViewPreferencesSize> EncodeViewPreferences(const ViewPreferences& prefs) {
    std::array<std::uint8_t, kViewPreferencesSize> bytes{};
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        // The cast to unsigned keeps the two's-complement bits, so -1 is written as FF FF FF FF.
        // Bytes go least significant first, so 3 is written as 03 00 00 00.
        const auto value = static_cast<std::uint32_t>(prefs.*kFields[i]);
        for (std::size_t b = 0; b < 4; ++b) {
            bytes[i * 4 + b] = static_cast<std::uint8_t>(value >> (8 * b));
        }
    }
    return bytes;
}

ViewPreferences DecodeViewPreferences(const std::array<std::uint8_t, kViewPreferencesSize>& bytes) {
    ViewPreferences prefs;
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        std::uint32_t value = 0;
        for (std::size_t b = 0; b < 4; ++b) {
            value |= std::uint32_t{bytes[i * 4 + b]} << (8 * b);
        }
        // Converting back to signed restores negative values; for example, bytes FF FF FF FF give
        // -1.
        prefs.*kFields[i] = static_cast<std::int32_t>(value);
    }
    return prefs;
}

LoadReport ReadViewPreferences(const std::filesystem::path& dataFolder, ViewPreferences& prefs) {
    LoadReport report;
    prefs = ViewPreferences{};
    const std::filesystem::path file = PreferencesFile(dataFolder);
    if (!PathExists(file)) {
        return report;
    }
    std::string contents;
    if (Status read = ReadWholeFile(file, contents); !read.Ok()) {
        report.warnings.push_back(read.Message() + "; using the default view settings");
        return report;
    }
    // A longer file is accepted: only its first 40 bytes are used and the rest is ignored.
    if (contents.size() < kViewPreferencesSize) {
        report.warnings.push_back(file.string() + " holds " + std::to_string(contents.size()) +
                                  " of " + std::to_string(kViewPreferencesSize) +
                                  " bytes; using the default view settings");
        return report;
    }
    std::array<std::uint8_t, kViewPreferencesSize> bytes{};
    for (std::size_t i = 0; i < kViewPreferencesSize; ++i) {
        bytes[i] = static_cast<std::uint8_t>(contents[i]);
    }
    prefs = DecodeViewPreferences(bytes);
    return report;
}

Status SaveViewPreferences(const std::filesystem::path& dataFolder, const ViewPreferences& prefs) {
    const auto bytes = EncodeViewPreferences(prefs);
    // The byte array is viewed as exactly 40 chars, with no terminator added.
    return WriteFileAtomically(
        PreferencesFile(dataFolder),
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::int32_t ToggledVisibility(std::int32_t value) {
    return value == 1 ? 0 : 1;
}

std::int32_t ToggledColumn(std::int32_t value) {
    return value == 0 ? 1 : 0;
}

}  // namespace kovra
