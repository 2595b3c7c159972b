/*
 * Maps the dialogs' choices, the protocol and the encryption to the texts the settings files
 * store, and back again. Encryption uses one name table in both directions, so a new choice needs
 * only one new row. Reading an unknown text gives no value, and RequiredInstead turns that case
 * into a warning and the strictest choice.
 */
#include "settings/Choices.h"

namespace kovra {

std::string ConnectionTypeText(ConnectionChoice choice) {
    return choice == ConnectionChoice::kActive ? "ACTIVE" : "PASSIVE";
}

std::string TransferTypeText(TransferChoice choice) {
    // Auto has no text of its own, so it is saved as "I", and LoadOptions reads that back as
    // Binary.
    return choice == TransferChoice::kAscii ? "A" : "I";
}

std::string AuthenticationTypeText(AuthenticationChoice choice) {
    return choice == AuthenticationChoice::kRegular ? "0" : "1";
}

std::string ProtocolTypeText(Protocol protocol) {
    return protocol == Protocol::kSftp ? "1" : "0";
}

std::optional<Protocol> ProtocolFromType(std::string_view text) {
    if (text.empty() || text == "0") {
        return Protocol::kFtp;
    }
    if (text == "1") {
        return Protocol::kSftp;
    }
    return std::nullopt;
}

namespace {

struct EncryptionName {
    Encryption encryption;
    const char* text;
};

constexpr EncryptionName kEncryptionNames[] = {
    {Encryption::kPlain, "PLAIN"},
    {Encryption::kExplicitIfOffered, "EXPLICIT"},
    {Encryption::kExplicitRequired, "EXPLICIT_REQUIRED"},
    {Encryption::kImplicit, "IMPLICIT"},
};

}  // namespace

std::string EncryptionText(Encryption encryption) {
    for (const EncryptionName& name : kEncryptionNames) {
        if (name.encryption == encryption) {
            return name.text;
        }
    }
    // Reached only for a value that has no row in the table.
    return "PLAIN";
}

std::optional<Encryption> EncryptionFromText(std::string_view text) {
    if (text.empty()) {
        return Encryption::kPlain;
    }
    for (const EncryptionName& name : kEncryptionNames) {
        if (text == name.text) {
            return name.encryption;
        }
    }
    return std::nullopt;
}

}  // namespace kovra

namespace kovra {

Encryption RequiredInstead(const std::string& file, const std::string& problem,
                           std::vector<std::string>& warnings) {
    // For example, file "gc.dat" with problem "is not known: \"TLS\"" gives: gc.dat: "Encryption"
    // is not known: "TLS"; taken as "EXPLICIT_REQUIRED".
    warnings.push_back(file + ": \"Encryption\" " + problem + "; taken as \"" +
                       EncryptionText(Encryption::kExplicitRequired) + "\"");
    return Encryption::kExplicitRequired;
}

}  // namespace kovra
