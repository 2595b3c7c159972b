#include "settings/Choices.h"

#include <charconv>

namespace kovra {

std::string ConnectionTypeText(ConnectionChoice choice) {
    return choice == ConnectionChoice::kActive ? "ACTIVE" : "PASSIVE";
}

std::string TransferTypeText(TransferChoice choice) {
    return choice == TransferChoice::kAscii ? "A" : "I";
}

std::string AuthenticationTypeText(AuthenticationChoice choice) {
    return choice == AuthenticationChoice::kRegular ? "0" : "1";
}

std::optional<int> DecimalNumber(std::string_view text) {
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

std::optional<std::uint16_t> PortNumber(std::string_view text) {
    const std::optional<int> value = DecimalNumber(text);
    if (!value || *value < 1 || *value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(*value);
}

}  // namespace kovra
