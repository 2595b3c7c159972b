#pragma once
// The user's key store: a container folder holding a signature key pair and a key-exchange key
// pair (1024-bit RSA, PEM). The folder is private to its owner (0700) and so are the key files
// (0600); keys that other users could read or replace are refused. Only the exchange pair is used:
// it encrypts the secrets kept in the settings files, so they read back only on this key store.
//
// Default location: $XDG_DATA_HOME/kovra-ftp (or ~/.local/share/kovra-ftp when XDG_DATA_HOME is
// unset or not absolute), container "vantrel" inside it: ~/.local/share/kovra-ftp/vantrel.

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include <openssl/types.h>

#include "common/Status.h"

namespace kovra {

inline constexpr std::string_view kKeyContainerName = "vantrel";
inline constexpr int kKeyBits = 1024;
inline constexpr std::string_view kSignatureKeyFile = "signature.pem";
inline constexpr std::string_view kExchangeKeyFile = "exchange.pem";

// Errors of InitKeyStore and GetExchangeKey, in the order of the set-up steps. Details (which
// file, what is wrong with it) are in Status::Detail.
inline constexpr char kAcquireContextError[] = "Failed to Acquire Cryptography context";
inline constexpr char kCreateContextError[] = "Failed to create Cryptography context";
inline constexpr char kCreateSignatureKeysError[] = "Failed to Create Signature Keys";
inline constexpr char kCreateExchangeKeysError[] = "Failed to Create Exchange Keys";
inline constexpr char kAcquireExchangeKeyError[] = "Failed to Acquire Exchange Key";
// What the program shows when either set-up step fails, before it ends.
inline constexpr char kInitEncryptionError[] = "Failed to initialize RSA encryption";

// An open container: where its keys are.
class KeyStore {
  public:
    KeyStore() = default;  // no container
    explicit KeyStore(std::filesystem::path containerFolder)
        : containerFolder_(std::move(containerFolder)) {}

    explicit operator bool() const { return !containerFolder_.empty(); }
    const std::filesystem::path& ContainerFolder() const { return containerFolder_; }

  private:
    std::filesystem::path containerFolder_;
};

// The key-exchange key pair. Copies share one key; a copy may be used from any thread.
class ExchangeKey {
  public:
    ExchangeKey() = default;  // no key: encryption fails, decryption gives the empty text
    explicit ExchangeKey(std::shared_ptr<EVP_PKEY> key) : key_(std::move(key)) {}

    explicit operator bool() const { return key_ != nullptr; }
    EVP_PKEY* Get() const { return key_.get(); }

  private:
    std::shared_ptr<EVP_PKEY> key_;
};

// Opens the container named containerName inside keyStoreFolder, creating the folders and either
// key pair when missing. A key file that exists but cannot be used (unsafe permissions, another
// owner, not an RSA private key) is never replaced: the set-up fails and says why, so that stored
// secrets are not lost to a new key.
Result<KeyStore> InitKeyStore(const std::filesystem::path& keyStoreFolder,
                              std::string_view containerName = kKeyContainerName);

// Loads the container's key-exchange key pair.
Result<ExchangeKey> GetExchangeKey(const KeyStore& store);

// The default key-store folder for the given XDG_DATA_HOME and HOME values (either may be null);
// nothing when neither gives an absolute folder.
std::optional<std::filesystem::path> DefaultKeyStoreFolderFor(const char* xdgDataHome,
                                                              const char* home);
// The same for this process: its environment, then the user database for the home folder.
Result<std::filesystem::path> DefaultKeyStoreFolder();

}  // namespace kovra
