#pragma once
// What one connection needs to reach and log in to a server, as a value. A worker gets its own
// copy when it is made and never sees it change; what changes while connected (connected,
// protected, the current folder) comes back from the worker as reports.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/Charset.h"

namespace kovra {

// How a connection is protected.
enum class Encryption {
    kPlain,              // no TLS
    kExplicitIfOffered,  // AUTH TLS; plain only when the server does not know the command
    kExplicitRequired,   // AUTH TLS, and no connection without it
    kImplicit,           // TLS from the first byte (port 990 by custom)
};

enum class DataMode { kPassive, kActive };

enum class TransferMode { kBinary, kAscii };

// The protocol a connection speaks. FTP in all its forms, or SFTP over SSH.
enum class Protocol { kFtp, kSftp };

// A password. It has no stream operator and no conversion to a text, so it cannot end up in a log
// line or a message by accident; the login is the one place that reveals it, to the server.
class Password {
  public:
    Password() = default;
    explicit Password(std::string value) : value_(std::move(value)) {}
    const std::string& Reveal() const { return value_; }
    bool Empty() const { return value_.empty(); }
    friend bool operator==(const Password&, const Password&) = default;

  private:
    std::string value_;
};

// What an SSH login needs besides the account. Every file is the user's own; none is written.
struct SshLogin {
    // A known_hosts file (OpenSSH's format) whose keys are trusted; ~/.ssh/known_hosts is trusted
    // too. Empty: only ~/.ssh/known_hosts.
    std::string knownHostsFile;
    // A private key to log in with; its passphrase is the password. Empty: none.
    std::string keyFile;
    // The agent's socket; empty: SSH_AUTH_SOCK.
    std::string agentSocket;
};

struct ConnectionSettings {
    Protocol protocol = Protocol::kFtp;
    std::string host;
    std::uint16_t port = 21;
    std::string user;
    Password password;
    DataMode mode = DataMode::kPassive;
    TransferMode transfer = TransferMode::kBinary;
    Encryption encryption = Encryption::kPlain;
    // The SHA-256 fingerprint of a certificate the user trusts for this host ("AB:CD:..."), or
    // under SFTP of its host key as OpenSSH writes it ("SHA256:..."); empty when none.
    std::string trustedFingerprint;
    // The folder to enter after the login; empty: where the server puts the user.
    std::string startFolder;
    // The character set the server writes names in; startFolder is UTF-8 like everything typed.
    Charset charset = Charset::kAuto;
    SshLogin ssh;  // SFTP only

    bool Passive() const { return mode == DataMode::kPassive; }
    // The TYPE argument: "A" or "I".
    std::string_view TypeCode() const { return transfer == TransferMode::kAscii ? "A" : "I"; }
};

// The stored texts: "ACTIVE" is active mode, anything else passive (new settings are passive).
DataMode DataModeFromText(std::string_view text);
// "A" is ASCII; anything else ("I", Auto) is binary.
TransferMode TransferModeFromText(std::string_view text);

}  // namespace kovra
