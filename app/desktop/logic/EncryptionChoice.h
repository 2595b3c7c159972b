#pragma once
// The encryption list that the Site Properties dialog and the quick-connect bar offer: its entries
// in the order of Encryption, and the port that follows a change of the choice.

#include <array>
#include <optional>
#include <string>

#include "core/ConnectionSettings.h"

namespace kovra::desktop {

inline constexpr std::array<const char*, 4> kEncryptionEntries = {
    "Plain FTP (insecure)",
    "Explicit TLS if the server offers it",
    "Require explicit TLS",
    "Implicit TLS",
};
static_assert(kEncryptionEntries.size() == static_cast<std::size_t>(Encryption::kImplicit) + 1,
              "one entry per choice, in the order of Encryption");

// Implicit TLS listens on 990 by custom: choosing it turns the usual port 21 into 990, and leaving
// it turns 990 back into 21. Any other port is the user's own and stays; nothing then.
inline std::optional<std::string> PortAfterEncryptionChange(Encryption chosen,
                                                            const std::string& port) {
    const bool implicit = chosen == Encryption::kImplicit;
    if (implicit && port == "21") {
        return "990";
    }
    if (!implicit && port == "990") {
        return "21";
    }
    return std::nullopt;
}

}  // namespace kovra::desktop
