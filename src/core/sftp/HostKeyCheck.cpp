/*
 * Reads the server's public key after the key exchange, formats its SHA-256 fingerprint and
 * decides trust in two stages: libssh's known_hosts lookup first, then a comparison with the
 * fingerprint passed in, but only when known_hosts neither lists the host nor fails. The verdict
 * carries the key's type, its fingerprint and, once the lookup gets that far, the known_hosts line
 * libssh exports for it. Every refusal sets a text naming the key. Failures to read the key, hash
 * it or read the known_hosts files keep the default kind, kUnreadable.
 */
#include "core/sftp/HostKeyCheck.h"

#include "core/sftp/SshHandles.h"

namespace kovra::sftp {
namespace {

// An empty result means there is no fingerprint, because either hashing or formatting failed;
// CheckHostKey then stops with kUnreadable.
std::string Fingerprint(ssh_key key) {
    unsigned char* raw = nullptr;
    size_t length = 0;
    if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &raw, &length) != SSH_OK) {
        return {};
    }
    // HashPtr takes ownership at once, so the hash is released on every way out, including a null
    // formatted text.
    HashPtr hash(raw);
    CharPtr text(ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash.get(), length));
    return text ? std::string(text.get()) : std::string();
}

}  // namespace

HostKeyVerdict CheckHostKey(ssh_session session, const std::string& trustedFingerprint) {
    HostKeyVerdict verdict;
    ssh_key raw = nullptr;
    if (ssh_get_server_publickey(session, &raw) != SSH_OK) {
        verdict.text =
            std::string("The server's host key could not be read: ") + ssh_get_error(session);
        return verdict;
    }
    KeyPtr key(raw);
    const char* type = ssh_key_type_to_char(ssh_key_type(key.get()));
    verdict.key.keyType = type != nullptr ? type : "unknown";
    verdict.key.fingerprint = Fingerprint(key.get());
    if (verdict.key.fingerprint.empty()) {
        verdict.text = "The server's host key has no fingerprint.";
        return verdict;
    }
    const std::string described = verdict.key.keyType + " key " + verdict.key.fingerprint;
    // known_hosts is asked first, so a host it lists with another key is refused even when
    // trustedFingerprint would match; OTHER is treated the same as CHANGED.
    switch (ssh_session_is_known_server(session)) {
        case SSH_KNOWN_HOSTS_OK:
            verdict.kind = HostKeyVerdict::Kind::kTrusted;
            return verdict;
        case SSH_KNOWN_HOSTS_CHANGED:
        case SSH_KNOWN_HOSTS_OTHER:
            verdict.kind = HostKeyVerdict::Kind::kChanged;
            verdict.text = "WARNING: the server's host key has changed (now " + described +
                           "); someone may be listening in. Refused.";
            return verdict;
        // The host is neither listed nor found, so the user's trusted fingerprint decides below.
        case SSH_KNOWN_HOSTS_UNKNOWN:
        case SSH_KNOWN_HOSTS_NOT_FOUND:
            break;
        case SSH_KNOWN_HOSTS_ERROR:
            verdict.text =
                std::string("The known hosts could not be read: ") + ssh_get_error(session);
            return verdict;
    }
    // A failed export leaves knownHostsEntry empty and does not change the verdict.
    char* line = nullptr;
    if (ssh_session_export_known_hosts_entry(session, &line) == SSH_OK && line != nullptr) {
        CharPtr owned(line);
        verdict.key.knownHostsEntry = owned.get();
        // Trailing newline and carriage return characters are trimmed, so the entry is one bare
        // line.
        while (!verdict.key.knownHostsEntry.empty() &&
               (verdict.key.knownHostsEntry.back() == '\n' ||
                verdict.key.knownHostsEntry.back() == '\r')) {
            verdict.key.knownHostsEntry.pop_back();
        }
    }
    // An empty trustedFingerprint means nothing is trusted for the site, so the key is refused as
    // unknown. A non-empty one must equal the formatted fingerprint exactly, or the key counts as
    // changed.
    if (trustedFingerprint.empty()) {
        verdict.kind = HostKeyVerdict::Kind::kUnknown;
        verdict.text = "The server's host key is not known: " + described + ". Refused.";
    } else if (trustedFingerprint == verdict.key.fingerprint) {
        verdict.kind = HostKeyVerdict::Kind::kTrusted;
    } else {
        verdict.kind = HostKeyVerdict::Kind::kChanged;
        verdict.text = "WARNING: the server's host key is not the trusted one (now " + described +
                       "); someone may be listening in. Refused.";
    }
    return verdict;
}

}  // namespace kovra::sftp
