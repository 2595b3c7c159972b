#pragma once
// The settings of one FTP connection. A connection window shares its instance with its worker, so
// every field is read and written under the record's own lock.

#include <atomic>
#include <mutex>
#include <string>

namespace kovra {

// How a connection is protected.
enum class Encryption {
    kPlain,              // no TLS
    kExplicitIfOffered,  // AUTH TLS; plain only when the server does not know the command
    kExplicitRequired,   // AUTH TLS, and no connection without it
    kImplicit,           // TLS from the first byte (port 990 by custom)
};

class TConfig {
  public:
    TConfig() = default;
    TConfig(const TConfig&) = delete;  // owners fill a new instance field by field
    TConfig& operator=(const TConfig&) = delete;

    void SetUsername(std::string value) { Set(username_, std::move(value)); }
    void SetPassword(std::string value) { Set(password_, std::move(value)); }
    void SetHost(std::string value) { Set(host_, std::move(value)); }
    void SetConnectionType(std::string value) { Set(connectionType_, std::move(value)); }
    void SetTransferType(std::string value) { Set(transferType_, std::move(value)); }
    void SetProtocolType(std::string value) { Set(protocolType_, std::move(value)); }
    void SetRemoteFolder(std::string value) { Set(remoteFolder_, std::move(value)); }
    void SetLocalFolder(std::string value) { Set(localFolder_, std::move(value)); }
    void SetDefaultRemoteFolder(std::string value) { Set(defaultRemoteFolder_, std::move(value)); }
    void SetDefaultLocalFolder(std::string value) { Set(defaultLocalFolder_, std::move(value)); }
    void SetPort(int value) { port_ = value; }
    void SetBlockSize(int value) { blockSize_ = value; }
    void SetConnected(bool value) { connected_ = value; }
    void SetEncryption(kovra::Encryption value) { encryption_ = value; }
    // Set by the connection worker: logged in over TLS, data connections protected too.
    void SetProtected(bool value) { protected_ = value; }
    // The SHA-256 fingerprint of a certificate the user trusts for this host ("AB:CD:..."); empty
    // when none.
    void SetTrustedFingerprint(std::string value) { Set(trustedFingerprint_, std::move(value)); }

    std::string Username() const { return Get(username_); }
    std::string Password() const { return Get(password_); }
    std::string Host() const { return Get(host_); }
    std::string ConnectionType() const { return Get(connectionType_); }
    std::string TransferType() const { return Get(transferType_); }
    std::string ProtocolType() const { return Get(protocolType_); }
    std::string RemoteFolder() const { return Get(remoteFolder_); }
    std::string LocalFolder() const { return Get(localFolder_); }
    std::string DefaultRemoteFolder() const { return Get(defaultRemoteFolder_); }
    std::string DefaultLocalFolder() const { return Get(defaultLocalFolder_); }
    int Port() const { return port_; }
    int BlockSize() const { return blockSize_; }
    bool Connected() const { return connected_; }
    kovra::Encryption Encryption() const { return encryption_; }
    bool Protected() const { return protected_; }
    std::string TrustedFingerprint() const { return Get(trustedFingerprint_); }

    // Exactly "PASSIVE" selects passive data connections; anything else is active mode.
    bool IsPassive() const { return ConnectionType() == "PASSIVE"; }

  private:
    void Set(std::string& field, std::string value) {
        std::lock_guard lock(mutex_);
        field = std::move(value);
    }
    std::string Get(const std::string& field) const {
        std::lock_guard lock(mutex_);
        return field;
    }

    mutable std::mutex mutex_;
    std::string username_;
    std::string password_;
    std::string host_;
    std::string connectionType_;
    std::string transferType_;
    std::string protocolType_;
    std::string remoteFolder_;
    std::string localFolder_;
    std::string defaultRemoteFolder_;
    std::string defaultLocalFolder_;
    std::atomic<int> port_{0};
    std::atomic<int> blockSize_{0};
    std::atomic<bool> connected_{false};
    std::atomic<bool> protected_{false};
    std::atomic<kovra::Encryption> encryption_{kovra::Encryption::kPlain};
    std::string trustedFingerprint_;
};

}  // namespace kovra
