#pragma once

#include <string>

namespace kovra {

// An SSH server's host key that nobody has trusted yet, as a person needs it to decide.
struct HostKeyInfo {
    std::string keyType;          // "ssh-ed25519"
    std::string fingerprint;      // "SHA256:..." as OpenSSH shows it
    std::string knownHostsEntry;  // the key's line for a known_hosts file, host and port named
};

}  // namespace kovra
