#pragma once
// The certificates a person chose to always trust, in trust.dat beside the other stores: one
// SHA-256 fingerprint per server (host and port). A certificate that does not verify against the
// system's trust store is accepted only when its fingerprint is the one kept here.
//
// A trust.dat that cannot be read or parsed is never written: the operation reports the parser's
// error and changes nothing.

#include <filesystem>
#include <optional>
#include <string>

#include "common/Status.h"

namespace kovra {

inline constexpr char kTrustFileName[] = "trust.dat";

// The fingerprint ("AB:CD:...") trusted for host and port. Nothing without the file or an entry;
// host names are compared without regard to letter case. An entry whose fingerprint is not one is
// passed over (and reported).
Result<std::optional<std::string>> TrustedFingerprint(const std::filesystem::path& dataFolder,
                                                      const std::string& host, int port);

// Trusts the certificate with this fingerprint for host and port from now on, replacing the one
// trusted before. The file is replaced atomically. Fails, writing nothing, when the fingerprint
// is not one or the file cannot be read or parsed.
Status TrustCertificate(const std::filesystem::path& dataFolder, const std::string& host, int port,
                        const std::string& fingerprint);

}  // namespace kovra
