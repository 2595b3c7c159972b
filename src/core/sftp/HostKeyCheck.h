#pragma once
// Whether the server's host key is the one we trust: known_hosts files (OpenSSH's format), or a
// fingerprint the user has trusted for the site. An unknown key is refused and described so that
// a person can decide; a changed key is refused whatever else trusts it.

#include <libssh/libssh.h>

#include <string>

#include "core/HostKeyInfo.h"

namespace kovra::sftp {

struct HostKeyVerdict {
    enum class Kind { kTrusted, kUnknown, kChanged, kUnreadable };
    Kind kind = Kind::kUnreadable;
    HostKeyInfo key;   // the key the server showed, as far as it could be read
    std::string text;  // what to tell a person when not trusted
    bool Trusted() const { return kind == Kind::kTrusted; }
};

// After the key exchange of session, whose known_hosts files are set already: trusted when a
// known_hosts file lists the key, or no file knows the host and the key's fingerprint is
// trustedFingerprint. A known_hosts file that lists another key for the host, or a trusted
// fingerprint that is not the key's, makes it changed.
HostKeyVerdict CheckHostKey(ssh_session session, const std::string& trustedFingerprint);

}  // namespace kovra::sftp
