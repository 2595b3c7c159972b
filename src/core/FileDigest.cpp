/*
 * Chooses how to ask a server for a file's digest and pulls the hex digest out of its 213 reply.
 * One table, ordered SHA-256, SHA-1, MD5, drives both the algorithm names and the choice of
 * command. HASH is tried for every algorithm before any of the older X-verbs is. DigestOfReply
 * then looks for hex of the length HexLength gives for the algorithm that was chosen.
 */
#include "core/FileDigest.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace kovra {
namespace {

// Hex digits in each digest: 32 bytes of SHA-256, 20 of SHA-1 and 16 of MD5, two digits a byte.
std::size_t HexLength(DigestAlgorithm algorithm) {
    switch (algorithm) {
        case DigestAlgorithm::kSha256:
            return 64;
        case DigestAlgorithm::kSha1:
            return 40;
        case DigestAlgorithm::kMd5:
            return 32;
    }
    // No word found in a reply is ever empty, so a length of 0 matches nothing and DigestOfReply
    // returns nothing.
    return 0;
}

bool IsHex(std::string_view word) {
    return std::all_of(word.begin(), word.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

struct Offered {
    DigestAlgorithm algorithm;
    const char* hashName;  // as HASH names it
    const char* verb;      // the older command
};
constexpr std::array<Offered, 3> kStrongestFirst = {{
    {DigestAlgorithm::kSha256, "SHA-256", "XSHA256"},
    {DigestAlgorithm::kSha1, "SHA-1", "XSHA1"},
    {DigestAlgorithm::kMd5, "MD5", "XMD5"},
}};

}  // namespace

const char* DigestName(DigestAlgorithm algorithm) {
    for (const Offered& offered : kStrongestFirst) {
        if (offered.algorithm == algorithm) {
            return offered.hashName;
        }
    }
    return "";
}

std::optional<DigestCommand> DigestCommandFor(const ServerFeatures& features) {
    const auto& hash = features.hashAlgorithms;
    for (const Offered& offered : kStrongestFirst) {
        // A server listing {"SHA-1", "SHA-256"} gets SHA-256, which is second, so choose is "OPTS
        // HASH SHA-256". With SHA-256 first, choose stays empty.
        if (auto it = std::find(hash.begin(), hash.end(), offered.hashName); it != hash.end()) {
            // The first one listed is the one HASH uses now.
            std::string choose =
                it == hash.begin() ? std::string() : std::string("OPTS HASH ") + offered.hashName;
            return DigestCommand{offered.algorithm, std::move(choose), "HASH"};
        }
    }
    // Reached only when HASH names none of the three, even if the server offers an older verb for
    // a stronger algorithm.
    for (const Offered& offered : kStrongestFirst) {
        const auto& verbs = features.hashCommands;
        if (std::find(verbs.begin(), verbs.end(), offered.verb) != verbs.end()) {
            return DigestCommand{offered.algorithm, {}, offered.verb};
        }
    }
    return std::nullopt;
}

std::optional<std::string> DigestOfReply(std::string_view reply, DigestAlgorithm algorithm) {
    const std::size_t length = HexLength(algorithm);
    // The first word is skipped, so the digits of a code such as 213 are never taken for a digest.
    bool first = true;  // the reply code
    while (!reply.empty()) {
        const std::size_t begin = reply.find_first_not_of(' ');
        if (begin == std::string_view::npos) {
            break;
        }
        reply.remove_prefix(begin);
        // find gives npos on the last word, and min turns that into the rest of the reply.
        const std::size_t end = std::min(reply.find(' '), reply.size());
        const std::string_view word = reply.substr(0, end);
        reply.remove_prefix(end);
        if (!first && word.size() == length && IsHex(word)) {
            std::string hex(word);
            // Servers may send upper-case hex, and FileDigest compares lower-case text.
            std::transform(hex.begin(), hex.end(), hex.begin(), [](char c) {
                return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            });
            return hex;
        }
        first = false;
    }
    return std::nullopt;
}

}  // namespace kovra
