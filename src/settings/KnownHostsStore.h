#pragma once
// The SSH host keys a person chose to always trust, in known_hosts beside the other stores, in
// OpenSSH's own format so that the file reads as any known_hosts does. Entries are only ever
// added; a known_hosts that cannot be read is never written.

#include <filesystem>
#include <string>

#include "common/Status.h"

namespace kovra {

inline constexpr char kKnownHostsFileName[] = "known_hosts";

std::filesystem::path KnownHostsPath(const std::filesystem::path& dataFolder);

// Adds one known_hosts line ("[host]:port ssh-ed25519 AAAA...", as the session describes an
// untrusted key) to the store. The file is replaced atomically and stays private. Fails, writing
// nothing, when the entry is not one line of at least host, key type and key, or when the file
// there cannot be read.
Status TrustHostKey(const std::filesystem::path& dataFolder, const std::string& entry);

}  // namespace kovra
