#pragma once
// The quick-connect history in qc.dat: one entry per host that a quick connection logged in to,
// oldest first, each value (host included) encrypted with the exchange key. Entries are found by
// their decrypted host, compared exactly (letter case matters). An entry's "ProtocolType" and
// "Encryption" hold the texts sites.dat uses; an entry written before the bar had the choice has
// none and is FTP, plain.
//
// A qc.dat that cannot be read or parsed is never written: the operation reports the parser's
// error and changes nothing.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/Status.h"
#include "core/ConnectionSettings.h"
#include "settings/PasswordCipher.h"

namespace kovra {

inline constexpr char kQuickConnectFileName[] = "qc.dat";

// The quick-connect bar: the texts of its host box, user, password and port fields, and its
// protocol and encryption choices.
struct QuickConnectFields {
    std::string host;
    std::string username;
    std::string password;
    std::string port;
    Encryption encryption = Encryption::kPlain;
    Protocol protocol = Protocol::kFtp;

    bool operator==(const QuickConnectFields&) const = default;
};

enum class QuickConnectSaved {
    kUpdated,   // the host's entry got the new values; the host list is unchanged
    kAppended,  // a new entry: refill the host list (LoadQuickConnectHosts)
};

// Remembers the bar's values: over the first entry whose host matches, or as a new entry at the
// end. An entry whose host does not decrypt (or is empty) matches no host. Fails with
// kEncryptError, writing nothing, when a value cannot be encrypted.
Result<QuickConnectSaved> SaveQuickConnect(const std::filesystem::path& dataFolder,
                                           const QuickConnectFields& bar, const ExchangeKey& key);

// The remembered hosts in file order for the host box's list; an entry whose host does not
// decrypt gives an empty line. No hosts without the file, or when it cannot be parsed (reported).
Result<std::vector<std::string>> LoadQuickConnectHosts(const std::filesystem::path& dataFolder,
                                                       const ExchangeKey& key);

// What the history gives for a host: the values, if any; the status of reading the file; and the
// problems that did not stop it.
struct QuickConnectFill {
    std::optional<QuickConnectFields> value;
    Status status;
    std::vector<std::string> warnings;

    bool Ok() const { return status.Ok(); }
};

// The remembered values for the host typed in the host box: those of the last entry whose host is
// exactly host. Nothing when host is empty (the file is not even read), when no entry matches, or
// when the file is missing or cannot be parsed (reported). An encryption that names no choice (or
// does not decrypt) fills as "Require explicit TLS", with a warning: guessing plain could send the
// password in the clear. A protocol that names none fills as FTP, with a warning.
QuickConnectFill FillFromQuickConnect(const std::filesystem::path& dataFolder,
                                      const std::string& host, const ExchangeKey& key);

}  // namespace kovra
