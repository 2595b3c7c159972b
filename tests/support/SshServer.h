#pragma once
// OpenSSH's sshd on a free loopback port with a config, host key and authorized keys of its own in
// a temporary folder, logging in the shared system test account by password or by key, and SFTP
// served in-process (internal-sftp). Also the OpenSSH tools the SFTP tests need: keys made by
// ssh-keygen and an ssh-agent of the test's own.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "ChildProcess.h"
#include "SystemFtpAccount.h"
#include "TestServers.h"

namespace kovra::test {

// A key pair made by ssh-keygen: path is the private key, path + ".pub" the public one.
struct SshKey {
    std::filesystem::path path;
    std::string publicLine;   // "ssh-ed25519 AAAA... comment"
    std::string fingerprint;  // "SHA256:..." as ssh-keygen -l shows it
};

// Makes an ed25519 key at path with the passphrase (empty: none). Throws std::runtime_error.
SshKey MakeSshKey(const std::filesystem::path& path, const std::string& passphrase = "");

class SshServer {
  public:
    // nullptr with a reason when it cannot run here (not root, sshd or ssh-keygen missing);
    // throws std::runtime_error, with sshd's output, when it should run but does not start.
    static std::unique_ptr<SshServer> Start(std::string* whyNot);
    ~SshServer();
    SshServer(const SshServer&) = delete;
    SshServer& operator=(const SshServer&) = delete;

    std::uint16_t Port() const { return port_; }
    const std::string& User() const { return account_->User(); }
    const std::string& Password() const { return account_->Password(); }
    // A folder the account owns, for the tests' files.
    const std::filesystem::path& Root() const { return root_.Path(); }
    const SshKey& HostKey() const { return hostKey_; }
    // A known_hosts file that lists the server's host key, as OpenSSH writes one.
    const std::filesystem::path& KnownHosts() const { return knownHosts_; }
    // A known_hosts line for this server with the public key line given.
    std::string KnownHostsLine(const std::string& publicLine) const;
    // Lets the key log the account in.
    void Authorize(const SshKey& key);
    // A folder for the test's own files (keys, other known_hosts), readable by the account.
    const std::filesystem::path& Scratch() const { return scratch_.Path(); }

  private:
    explicit SshServer(std::unique_ptr<SystemFtpAccount> account);

    // Declared in this order so that the server stops before its folders and the account go.
    std::unique_ptr<SystemFtpAccount> account_;
    TempDir root_;
    TempDir config_;
    TempDir scratch_;
    std::uint16_t port_ = 0;
    SshKey hostKey_;
    std::filesystem::path knownHosts_;
    std::filesystem::path authorizedKeys_;
    std::optional<ChildProcess> process_;
};

// ssh-agent in the foreground on a socket of its own, holding the keys added to it.
class SshAgent {
  public:
    // Throws std::runtime_error when it does not start.
    explicit SshAgent(const std::filesystem::path& socket);
    void Add(const SshKey& key);
    const std::filesystem::path& Socket() const { return socket_; }

  private:
    std::filesystem::path socket_;
    ChildProcess process_;
};

}  // namespace kovra::test
