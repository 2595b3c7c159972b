#pragma once
// The password cipher: every secret written to the settings files is encrypted with the key store's
// exchange key (RSA, PKCS #1 v1.5, one block per chunk of the text) and stored as Base64. Values
// read back only with the same key store; anywhere else they read as the empty text.
//
// Include this header for the whole cipher: the key store (KeyStore.h) and Base64 (Base64.h).

#include <cstddef>
#include <string>
#include <string_view>

#include "common/Status.h"
#include "settings/Base64.h"
#include "settings/KeyStore.h"

namespace kovra {

inline constexpr char kEncryptError[] = "Failed to encrypt string";
// A stored value holds at most this many RSA blocks: texts of up to 936 bytes with a 1024-bit key.
inline constexpr std::size_t kMaxCipherBlocks = 8;

// The longest text that EncryptText accepts with this key (0 without a key).
std::size_t MaxPlaintextSize(const ExchangeKey& key);

// The Base64 form of the text's encrypted blocks; the empty text gives the empty string. Fails
// with kEncryptError (nothing to store) when there is no key, the text is longer than
// MaxPlaintextSize, or the encryption fails.
Result<std::string> EncryptText(const ExchangeKey& key, std::string_view plaintext);

// The text back. Never fails towards its caller: a value that does not decode, does not decrypt
// with this key, or is damaged gives the empty text.
std::string DecryptText(const ExchangeKey& key, std::string_view stored);

}  // namespace kovra
