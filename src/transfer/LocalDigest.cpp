/*
 * Computes the lower-case hex digest of an already open local file through OpenSSL's EVP
 * interface. DigestOf turns the enum into an EVP digest, and DigestOfFile feeds the file to it in
 * 1 MiB blocks read with pread from offset zero. Any failure to set up, read or finish gives
 * nothing rather than a partial digest.
 */
#include "transfer/LocalDigest.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace kovra {
namespace {

const EVP_MD* DigestOf(DigestAlgorithm algorithm) {
    switch (algorithm) {
        case DigestAlgorithm::kSha256:
            return EVP_sha256();
        case DigestAlgorithm::kSha1:
            return EVP_sha1();
        case DigestAlgorithm::kMd5:
            return EVP_md5();
    }
    // Reached only for a value outside the enum; the null digest then makes EVP_DigestInit_ex
    // fail, so the caller gets nothing.
    return nullptr;
}

}  // namespace

std::optional<std::string> DigestOfFile(int fd, DigestAlgorithm algorithm) {
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                          &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), DigestOf(algorithm), nullptr) != 1) {
        return std::nullopt;
    }
    constexpr std::size_t kBlock = 1 << 20;
    std::vector<unsigned char> block(kBlock);
    off_t at = 0;
    for (;;) {
        // pread at an explicit offset reads from byte zero whatever the descriptor's position is,
        // and leaves that position where it was.
        const ssize_t n = ::pread(fd, block.data(), block.size(), at);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        if (EVP_DigestUpdate(context.get(), block.data(), static_cast<std::size_t>(n)) != 1) {
            return std::nullopt;
        }
        at += n;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
        return std::nullopt;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High nibble first: the byte 0x3f becomes "3f", two characters per byte.
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0x0f];
    }
    return hex;
}

}  // namespace kovra
