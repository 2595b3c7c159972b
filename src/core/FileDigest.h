#pragma once
// Asking a server for the digest of a file it holds: the command it offers (HASH with the algorithm
// chosen through OPTS, or one of the older XSHA256, XSHA1 and XMD5), and the digest in its reply.

#include <optional>
#include <string>
#include <string_view>

#include "core/ServerFeatures.h"

namespace kovra {

enum class DigestAlgorithm { kSha256, kSha1, kMd5 };

// "SHA-256", "SHA-1", "MD5".
const char* DigestName(DigestAlgorithm algorithm);

struct DigestCommand {
    DigestAlgorithm algorithm = DigestAlgorithm::kSha256;
    // "OPTS HASH SHA-256" when HASH must first be told the algorithm; empty when it need not.
    std::string choose;
    std::string verb;  // "HASH", "XSHA256", "XSHA1" or "XMD5"
};

// The strongest digest the server offers, HASH before the older commands; nothing when it offers
// none this client can check.
std::optional<DigestCommand> DigestCommandFor(const ServerFeatures& features);

// A digest as a person compares it: lower-case hex.
struct FileDigest {
    DigestAlgorithm algorithm = DigestAlgorithm::kSha256;
    std::string hex;
    bool operator==(const FileDigest&) const = default;
};

// The digest in a 213 reply ("213 SHA-256 0-99 <hex> name" or "213 <hex>"): the first word after
// the code that is hex of the algorithm's length; nothing when there is none.
std::optional<std::string> DigestOfReply(std::string_view reply, DigestAlgorithm algorithm);

}  // namespace kovra
