#pragma once
// The FTP session (plain, explicit and implicit TLS): the RemoteSession over one control
// connection and the data connections it opens, speaking to the server exactly as the workers
// did before the seam.

#include <functional>
#include <memory>
#include <random>
#include <string>

#include "core/ConnectionSettings.h"
#include "core/ControlConnection.h"
#include "core/DataConnection.h"
#include "core/RemoteListing.h"
#include "core/RemoteSession.h"

namespace kovra {

struct FtpSessionOptions {
    DataTimeouts data;
    // A listing whose data connection stays silent this long in a row is given up.
    std::chrono::milliseconds listingSilence{60000};
    ListingLimits listing;
    ReplyLimits reply;
    // The control connection says nothing once closed (transfer workers close quietly).
    bool quietWhenClosed = false;
};

class FtpSession final : public RemoteSession {
  public:
    FtpSession(ConnectionSettings settings, FtpSessionOptions options,
               ControlConnection::LogFn log);

    void Connect(std::chrono::milliseconds timeout) override;
    LoginResult LogIn(const LoginTimeouts& timeouts = {}) override;
    bool IsOpen() const override { return control_.IsOpen(); }
    bool Connected() const override { return control_.Connected(); }
    bool Lost() const override { return control_.Lost(); }
    bool DataProtected() const override { return control_.DataProtected(); }
    std::chrono::steady_clock::time_point LastCommandTime() const override {
        return control_.LastCommandTime();
    }
    void KeepAlive() override;
    bool Close() override { return control_.Close(); }
    void Shutdown() override { control_.Shutdown(); }
    SessionReply LastReply() const override;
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
    // MLSD describes what a link points to on some servers.
    bool ListShowsLinks() const override {
        return !control_.Features().mlst || machine_.refused || machine_.showsLinks;
    }
    FolderEntries ListFolder(const std::string& path, std::function<bool()> stop,
                             WalkListing detail) override;

    std::unique_ptr<RemoteFile> OpenDownload(const std::string& path, std::int64_t offset,
                                             std::string& error) override;
    std::unique_ptr<RemoteFile> OpenUpload(const std::string& path, std::int64_t offset,
                                           bool append, std::string& error) override;
    bool CanResume() const override { return control_.Features().restStream && !restRefused_; }
    std::optional<std::int64_t> FileSize(const std::string& path) override;
    std::optional<FileDigest> Digest(const std::string& path) override;

  private:
    // How a listing runs here: MLSD while the server offers it and has not refused it.
    ListingSetup Setup(std::function<bool()> stop);
    // The outcome of a command that succeeds with this final reply code.
    SessionReply Expect(const std::string& command, int code);
    // verb (RETR, STOR, APPE) on path, after REST when offset is not 0.
    std::unique_ptr<RemoteFile> OpenFile(const char* verb, const std::string& path,
                                         std::int64_t offset, std::string& error);

    const ConnectionSettings settings_;
    const FtpSessionOptions options_;
    ControlConnection control_;
    std::mt19937 random_;
    NameCharset names_;
    MachineListing machine_;
    bool restRefused_ = false;  // the server answered REST with a refusal
};

}  // namespace kovra
