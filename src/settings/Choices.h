#pragma once
// The choices the site and options dialogs offer, as their list positions, and the texts the
// settings files store for them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Numbers.h"
#include "core/ConnectionSettings.h"

namespace kovra {

// The Global Options' default protocol list has one entry, FTP, at index 0.
inline constexpr int kProtocolChoiceCount = 1;

enum class ConnectionChoice { kActive = 0, kPassive = 1 };
enum class TransferChoice { kAuto = 0, kAscii = 1, kBinary = 2 };
enum class AuthenticationChoice { kRegular = 0, kAnonymous = 1 };

// "ACTIVE" or "PASSIVE".
std::string ConnectionTypeText(ConnectionChoice choice);
// "A" for ASCII; "I" for Auto and Binary alike.
std::string TransferTypeText(TransferChoice choice);
// "0" for Regular, "1" for Anonymous.
std::string AuthenticationTypeText(AuthenticationChoice choice);

// A protocol as "ProtocolType" stores it: its position in the protocol list, "0" for FTP and "1"
// for SFTP.
std::string ProtocolTypeText(Protocol protocol);
// The protocol a stored text names; the empty text (stored before the list had SFTP) is FTP; any
// other text names none.
std::optional<Protocol> ProtocolFromType(std::string_view text);

// "PLAIN", "EXPLICIT" (TLS if the server offers it), "EXPLICIT_REQUIRED" or "IMPLICIT".
std::string EncryptionText(Encryption encryption);
// The choice a stored text names; the empty text (a site stored before sites had the choice) is
// plain; any other text names none.
std::optional<Encryption> EncryptionFromText(std::string_view text);
// A stored choice that could not be read (problem says why, e.g. "is not known: ..."): reported
// in warnings and taken as explicit TLS required, so that it never turns a connection plain.
Encryption RequiredInstead(const std::string& file, const std::string& problem,
                           std::vector<std::string>& warnings);

}  // namespace kovra
