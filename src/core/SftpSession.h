#pragma once
// The SFTP session: the RemoteSession over one SSH connection (libssh) and its SFTP channel.
// Every libssh call blocks at most the options' time-out, and Shutdown from another thread ends a
// blocked one at once by shutting the socket, which this session opened itself.
//
// SFTP has no current folder: the session keeps one, checked by the server when entered, and
// sends every path made absolute against it.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/ConnectionSettings.h"
#include "core/ControlConnection.h"
#include "core/DataConnection.h"
#include "core/RemoteSession.h"
#include "core/sftp/SshHandles.h"

namespace kovra {

struct SftpSessionOptions {
    // The longest a request, the key exchange or the login waits for the server.
    std::chrono::milliseconds timeout{60000};
    ListingLimits listing;
};

class SftpSession final : public RemoteSession {
  public:
    SftpSession(ConnectionSettings settings, SftpSessionOptions options,
                ControlConnection::LogFn log);
    ~SftpSession() override;
    SftpSession(const SftpSession&) = delete;
    SftpSession& operator=(const SftpSession&) = delete;

    // Connects and runs the key exchange.
    void Connect(std::chrono::milliseconds timeout) override;
    // Checks the host key, authenticates and starts SFTP.
    LoginResult LogIn(const LoginTimeouts& timeouts = {}) override;
    bool IsOpen() const override { return open_; }
    bool Connected() const override;
    bool Lost() const override { return lost_; }
    bool DataProtected() const override { return true; }
    std::chrono::steady_clock::time_point LastCommandTime() const override { return lastCommand_; }
    void KeepAlive() override;
    bool Close() override;
    void Shutdown() override;
    SessionReply LastReply() const override { return lastReply_; }
    NameCharset& Names() override { return names_; }

    std::optional<std::string> CurrentFolder(
        const std::function<void(const std::string&)>& seen = {}) override;
    SessionReply ChangeFolder(const std::string& path) override;
    SessionReply MakeFolder(const std::string& path) override;
    SessionReply Rename(const std::string& from, const std::string& to, bool& accepted) override;
    SessionReply SetPermissions(const std::string& path, const std::string& mode) override;
    std::vector<SessionReply> Remove(const std::vector<RemovalItem>& items,
                                     const std::function<bool()>& stop) override;

    ListingOutcome List(const ListingCallbacks& callbacks) override;
    bool ListShowsLinks() const override { return true; }
    FolderEntries ListFolder(const std::string& path, std::function<bool()> stop,
                             WalkListing detail) override;

    std::unique_ptr<RemoteFile> OpenDownload(const std::string& path, std::int64_t offset,
                                             std::string& error) override;
    std::unique_ptr<RemoteFile> OpenUpload(const std::string& path, std::int64_t offset,
                                           bool append, std::string& error) override;
    bool CanResume() const override { return true; }
    std::optional<std::int64_t> FileSize(const std::string& path) override;
    std::optional<FileDigest> Digest(const std::string&) override { return std::nullopt; }

  private:
    struct FolderRead;
    // path made absolute against the current folder.
    std::string Resolve(const std::string& path) const;
    // Records how a request went: its reply, the time, and whether the connection broke.
    SessionReply Done(bool ok, const std::string& what);
    void Log(const std::string& text, LogColour colour = LogColour::kBlack) const;
    // Lists the folder at the absolute path into read, as the callbacks ask.
    ListingOutcome ReadFolder(const std::string& path, FolderRead& read);
    void ForgetSocket();

    const ConnectionSettings settings_;
    const SftpSessionOptions options_;
    ControlConnection::LogFn log_;
    NameCharset names_;
    sftp::SessionPtr ssh_;
    sftp::SftpPtr sftp_;
    mutable std::mutex socketMutex_;
    int socket_ = -1;  // libssh's from the connect on; kept here for Shutdown
    // Held by every open file: the connection closes in order only when no file is left.
    std::shared_ptr<int> filesOpen_ = std::make_shared<int>(0);
    bool open_ = false;
    bool lost_ = false;
    std::string folder_;
    std::chrono::steady_clock::time_point lastCommand_{};
    SessionReply lastReply_;
};

}  // namespace kovra
