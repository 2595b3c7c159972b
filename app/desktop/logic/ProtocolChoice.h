#pragma once
// The protocol list that the Site Properties dialog and the quick-connect bar offer: its entries in
// the order of Protocol, and the port that follows a change of the choice.

#include <array>
#include <optional>
#include <string>

#include "core/ConnectionSettings.h"

namespace kovra::desktop {

inline constexpr std::array<const char*, 2> kProtocolEntries = {"FTP", "SFTP"};
static_assert(kProtocolEntries.size() == static_cast<std::size_t>(Protocol::kSftp) + 1,
              "one entry per protocol, in the order of Protocol");

// SSH listens on 22 by custom. Choosing SFTP turns FTP's usual port (21, or 990 of implicit TLS)
// into 22; choosing FTP turns 22 back into the usual port of the encryption chosen. Any other port
// is the user's own and stays; nothing then.
std::optional<std::string> PortAfterProtocolChange(Protocol chosen, Encryption encryption,
                                                   const std::string& port);

// Whether the FTP encryption choice has a say: SFTP is always encrypted, by SSH.
inline bool EncryptionApplies(Protocol protocol) {
    return protocol == Protocol::kFtp;
}

}  // namespace kovra::desktop
