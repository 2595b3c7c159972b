/*
 * Encrypts a text by cutting it into chunks of the key's block size less 11 bytes, each turned by
 * RSA with PKCS #1 v1.5 padding into exactly one block, and stores the joined blocks as Base64.
 * Decryption decodes the Base64, splits the bytes back into blocks and joins the chunks again. One
 * OpenSSL context is set up per call and used for all of its blocks. Any decryption problem clears
 * the OpenSSL error queue and gives the empty text, so callers only need to test for that.
 */
#include "settings/PasswordCipher.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rsa.h>

#include <memory>
#include <vector>

namespace kovra {
namespace {

constexpr std::size_t kPaddingSize = 11;  // PKCS #1 v1.5 encryption padding

// OpenSSL 3.2 and later answer a bad PKCS #1 v1.5 block with random text instead of an error
// ("implicit rejection"). A wrong key must give the empty text, so it is switched off wherever the
// library offers it; older libraries always report the padding error.
constexpr char kImplicitRejection[] = "implicit-rejection";
#ifdef OSSL_ASYM_CIPHER_PARAM_IMPLICIT_REJECTION
static_assert(std::string_view(OSSL_ASYM_CIPHER_PARAM_IMPLICIT_REJECTION) == kImplicitRejection);
#endif

using CtxPtr = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;

std::size_t BlockSize(const ExchangeKey& key) {
    // A 1024-bit key gives 128. No key, or a size not above the 11 padding bytes, gives 0, which
    // every caller treats as no usable key.
    const int size = key ? EVP_PKEY_get_size(key.Get()) : 0;
    return size > static_cast<int>(kPaddingSize) ? static_cast<std::size_t>(size) : 0;
}

CtxPtr NewContext(const ExchangeKey& key) {
    return CtxPtr(EVP_PKEY_CTX_new_from_pkey(nullptr, key.Get(), nullptr), &EVP_PKEY_CTX_free);
}

bool DisableImplicitRejection(EVP_PKEY_CTX* ctx) {
    // When the parameter is not in the settable list, this library has no implicit rejection and
    // already reports padding errors, so there is nothing to switch off.
    const OSSL_PARAM* settable = EVP_PKEY_CTX_settable_params(ctx);
    if (settable == nullptr || OSSL_PARAM_locate_const(settable, kImplicitRejection) == nullptr) {
        return true;
    }
    unsigned int enabled = 0;
    OSSL_PARAM params[] = {OSSL_PARAM_construct_uint(kImplicitRejection, &enabled),
                           OSSL_PARAM_construct_end()};
    return EVP_PKEY_CTX_set_params(ctx, params) == 1;
}

Result<std::string> EncryptFailure(std::string detail) {
    // Clears the errors left by the failed OpenSSL calls so they are not read as part of a later,
    // unrelated failure on this thread.
    ERR_clear_error();
    return {{}, Status::Error(kEncryptError, std::move(detail))};
}

}  // namespace

std::size_t MaxPlaintextSize(const ExchangeKey& key) {
    const std::size_t block = BlockSize(key);
    // With a 128-byte block: 8 * (128 - 11) = 936.
    return block == 0 ? 0 : kMaxCipherBlocks * (block - kPaddingSize);
}

Result<std::string> EncryptText(const ExchangeKey& key, std::string_view plaintext) {
    const std::size_t block = BlockSize(key);
    if (block == 0) {
        return EncryptFailure("no usable exchange key");
    }
    if (plaintext.size() > MaxPlaintextSize(key)) {
        return EncryptFailure("the text is " + std::to_string(plaintext.size()) +
                              " bytes long; at most " + std::to_string(MaxPlaintextSize(key)) +
                              " bytes can be stored");
    }
    // Checked after the key and the length: the empty text is stored as the empty string with no
    // RSA work, and DecryptText reads that back as empty.
    if (plaintext.empty()) {
        return {};
    }
    CtxPtr ctx = NewContext(key);
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1) {
        return EncryptFailure("the cipher could not be set up");
    }
    const std::size_t chunk = block - kPaddingSize;
    std::vector<std::uint8_t> ciphertext;
    // For a 200-byte text: (200 + 116) / 117 = 2 chunks of 117 and 83 bytes, so 256 bytes are
    // reserved.
    ciphertext.reserve((plaintext.size() + chunk - 1) / chunk * block);
    for (std::size_t offset = 0; offset < plaintext.size(); offset += chunk) {
        const std::string_view piece = plaintext.substr(offset, chunk);
        const std::size_t start = ciphertext.size();
        ciphertext.resize(start + block);
        std::size_t written = block;
        // PKCS #1 output is always one full block. A shorter write would break the fixed block
        // split that DecryptText relies on.
        if (EVP_PKEY_encrypt(ctx.get(), ciphertext.data() + start, &written,
                             reinterpret_cast<const unsigned char*>(piece.data()),
                             piece.size()) != 1 ||
            written != block) {
            return EncryptFailure("RSA encryption failed");
        }
    }
    return {Base64Encode(ciphertext), {}};
}

std::string DecryptText(const ExchangeKey& key, std::string_view stored) {
    const std::size_t block = BlockSize(key);
    if (block == 0 || stored.empty()) {
        return {};
    }
    const std::vector<std::uint8_t> ciphertext = Base64Decode(stored);
    // The writer makes whole blocks only, never more than the limit: anything else is damaged.
    if (ciphertext.empty() || ciphertext.size() % block != 0 ||
        ciphertext.size() / block > kMaxCipherBlocks) {
        return {};
    }
    CtxPtr ctx = NewContext(key);
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
        !DisableImplicitRejection(ctx.get())) {
        ERR_clear_error();
        return {};
    }
    const std::size_t chunk = block - kPaddingSize;
    const std::size_t blocks = ciphertext.size() / block;
    std::string plaintext;
    std::vector<unsigned char> piece(block);
    for (std::size_t i = 0; i < blocks; ++i) {
        std::size_t size = piece.size();
        const bool decrypted = EVP_PKEY_decrypt(ctx.get(), piece.data(), &size,
                                                ciphertext.data() + i * block, block) == 1;
        // Every block but the last carries a whole chunk, and no block is empty: a block that
        // decrypts otherwise did not come from this key.
        const bool last = i + 1 == blocks;
        // With 117-byte chunks, a stored 200-byte text decrypts as 117 bytes and then 83 bytes; a
        // first block that gives 83 bytes would be refused.
        if (!decrypted || size == 0 || size > chunk || (!last && size != chunk)) {
            ERR_clear_error();
            return {};
        }
        plaintext.append(reinterpret_cast<const char*>(piece.data()), size);
    }
    return plaintext;
}

}  // namespace kovra
