/*
 * Runs an SFTP session over libssh behind the RemoteSession interface. Connect opens the TCP
 * socket and the SSH transport. LogIn must follow: it checks the host key, authenticates, starts
 * the SFTP channel and reads the starting folder. After that, file and folder commands work on
 * paths resolved against folder_. Each command reports through Done, which sets lastReply_, logs,
 * stamps lastCommand_ and marks the session lost once SSH has dropped. socket_ keeps a copy of the
 * descriptor under socketMutex_ so that Shutdown and opened files can reach it, and filesOpen_ is
 * handed to every opened file so that Close can tell whether any still share it.
 */
#include "core/SftpSession.h"

#include <fcntl.h>
#include <sys/socket.h>

#include <cstdlib>

#include "core/sftp/HostKeyCheck.h"
#include "core/sftp/SftpEntries.h"
#include "core/sftp/SftpError.h"
#include "core/sftp/SftpFile.h"
#include "core/sftp/SftpUpload.h"
#include "core/sftp/SshLogin.h"
#include "core/sftp/SshSocket.h"
#include "platform/SocketAddress.h"
#include "platform/TcpError.h"

namespace kovra {
namespace {

// Rounds up to whole seconds with a floor of one: 1500 ms gives 2, and 0 ms or a negative count
// gives 1.
long Seconds(std::chrono::milliseconds timeout) {
    return static_cast<long>(std::max<std::int64_t>(1, (timeout.count() + 999) / 1000));
}

// Without HOME the result is an empty string.
std::string UserKnownHosts() {
    const char* home = std::getenv("HOME");
    return home != nullptr ? std::string(home) + "/.ssh/known_hosts" : std::string();
}

}  // namespace

SftpSession::SftpSession(ConnectionSettings settings, SftpSessionOptions options,
                         ControlConnection::LogFn log)
    : settings_(std::move(settings)),
      options_(options),
      log_(std::move(log)),
      names_(settings_.charset) {}

// The socket is forgotten first so Shutdown cannot touch a descriptor about to be closed. The SFTP
// channel is then freed before the SSH session it runs on.
SftpSession::~SftpSession() {
    ForgetSocket();
    sftp_.reset();
    ssh_.reset();  // closes the socket
}

void SftpSession::Log(const std::string& text, LogColour colour) const {
    if (log_) {
        log_(text, colour);
    }
}

// -1 is the value Shutdown tests for. It is set before each reset of ssh_, because libssh closes
// the descriptor and its number may then be reused by another open.
void SftpSession::ForgetSocket() {
    std::lock_guard lock(socketMutex_);
    socket_ = -1;
}

void SftpSession::Connect(std::chrono::milliseconds timeout) {
    // Connect may be called again on the same object. The old session is torn down in the
    // destructor's order, and the flags and folder start over.
    ForgetSocket();
    sftp_.reset();
    ssh_.reset();
    open_ = lost_ = false;
    folder_.clear();
    platform::UniqueFd socket = sftp::ConnectSocket(settings_.host, settings_.port, timeout);
    sftp::SessionPtr ssh(ssh_new());
    if (!ssh) {
        throw platform::TcpError("Out of memory for an SSH session.");
    }
    const std::string host = platform::UnbracketedHost(settings_.host);
    const unsigned int port = settings_.port;
    const long seconds = Seconds(timeout);
    const int ignoreConfig = 0;  // a person's ~/.ssh/config is not ours to follow
    ssh_options_set(ssh.get(), SSH_OPTIONS_PROCESS_CONFIG, &ignoreConfig);
    ssh_options_set(ssh.get(), SSH_OPTIONS_HOST, host.c_str());
    ssh_options_set(ssh.get(), SSH_OPTIONS_PORT, &port);
    ssh_options_set(ssh.get(), SSH_OPTIONS_USER, settings_.user.c_str());
    ssh_options_set(ssh.get(), SSH_OPTIONS_TIMEOUT, &seconds);
    // The settings' file and the user's own are read; neither is ever written.
    const std::string userFile = UserKnownHosts();
    const std::string& own = settings_.ssh.knownHostsFile;
    // With no file of its own in the settings, the user's file serves as the known-hosts file and
    // /dev/null as the global one. With its own file, that file is used and the user's file
    // becomes the global one.
    ssh_options_set(ssh.get(), SSH_OPTIONS_KNOWNHOSTS, (own.empty() ? userFile : own).c_str());
    ssh_options_set(ssh.get(), SSH_OPTIONS_GLOBAL_KNOWNHOSTS,
                    (own.empty() ? std::string("/dev/null") : userFile).c_str());
    // The already connected socket is handed to libssh, so libssh opens no connection of its own.
    const socket_t fd = socket.Get();
    ssh_options_set(ssh.get(), SSH_OPTIONS_FD, &fd);
    {
        std::lock_guard lock(socketMutex_);
        socket_ = fd;
    }
    ssh_ = std::move(ssh);
    (void)socket.Release();  // libssh closes it with the session
    // On failure the socket is forgotten before the session that closes it is freed, the same
    // order as in the destructor.
    if (ssh_connect(ssh_.get()) != SSH_OK) {
        const std::string error = std::string("SSH: ") + ssh_get_error(ssh_.get());
        ForgetSocket();
        ssh_.reset();
        throw platform::TcpError(error);
    }
    const long operationSeconds = Seconds(options_.timeout);
    ssh_options_set(ssh_.get(), SSH_OPTIONS_TIMEOUT, &operationSeconds);
    open_ = true;
    lastCommand_ = std::chrono::steady_clock::now();
}

// The LoginTimeouts are not used; every wait is bounded by the session timeout set in Connect. The
// host key is checked before Authenticate, so no credentials are offered to a server that fails
// the check.
LoginResult SftpSession::LogIn(const LoginTimeouts&) {
    LoginResult result;
    if (!ssh_) {
        result.failedAt = LoginResult::Step::kGreeting;
        result.failure = "Not connected.";
        return result;
    }
    const sftp::HostKeyVerdict verdict =
        sftp::CheckHostKey(ssh_.get(), settings_.trustedFingerprint);
    if (!verdict.Trusted()) {
        result.failedAt = LoginResult::Step::kSecurity;
        result.failure = verdict.text;
        result.certificateChanged = verdict.kind == sftp::HostKeyVerdict::Kind::kChanged;
        // Only an unknown key is returned for the user to trust. A changed key only sets
        // certificateChanged.
        if (verdict.kind == sftp::HostKeyVerdict::Kind::kUnknown) {
            result.untrustedHostKey = verdict.key;
        }
        return result;
    }
    Log("Host key " + verdict.key.keyType + " " + verdict.key.fingerprint + " is trusted");
    const sftp::AuthOutcome auth =
        sftp::Authenticate(ssh_.get(), settings_, [this](const std::string& text) { Log(text); });
    lastCommand_ = std::chrono::steady_clock::now();
    if (!auth.ok) {
        result.failedAt = LoginResult::Step::kPassword;
        result.failure = auth.error;
        return result;
    }
    sftp_.reset(sftp_new(ssh_.get()));
    if (!sftp_ || sftp_init(sftp_.get()) != SSH_OK) {
        result.failedAt = LoginResult::Step::kGreeting;
        result.failure = std::string("The server offers no SFTP: ") + ssh_get_error(ssh_.get());
        sftp_.reset();
        return result;
    }
    // The starting folder is the server's canonical form of "."; if the server gives none, "/" is
    // used.
    sftp::CharPtr home(sftp_canonicalize_path(sftp_.get(), "."));
    folder_ = home ? std::string(home.get()) : std::string("/");
    Log("SFTP started, version " + std::to_string(sftp_server_version(sftp_.get())));
    return result;
}

bool SftpSession::Connected() const {
    // lost_ is set by Done or KeepAlive once the SSH connection itself is found gone.
    return open_ && !lost_ && ssh_ && ssh_is_connected(ssh_.get()) != 0;
}

// lastReply_ is cleared first, so nothing from the previous command carries over. A failure
// appends the SFTP error text. It marks the session lost only if SSH is disconnected, so a refused
// command leaves the session usable.
SessionReply SftpSession::Done(bool ok, const std::string& what) {
    lastCommand_ = std::chrono::steady_clock::now();
    lastReply_ = SessionReply{};
    lastReply_.ok = ok;
    if (ok) {
        lastReply_.text = what;
        Log(what);
    } else {
        lastReply_.error = what + ": " + (sftp_ ? sftp::ErrorText(sftp_.get()) : "not logged in");
        Log(lastReply_.error, LogColour::kRed);
        if (!ssh_ || ssh_is_connected(ssh_.get()) == 0) {
            lost_ = true;
        }
    }
    return lastReply_;
}

// A stat of the current folder serves as a small request. A failed stat alone does not mark the
// session lost; only a failed stat on a dropped connection does.
void SftpSession::KeepAlive() {
    if (sftp_) {
        sftp::AttributesPtr attributes(sftp_stat(sftp_.get(), folder_.c_str()));
        if (!attributes && ssh_is_connected(ssh_.get()) == 0) {
            lost_ = true;
        }
    }
    lastCommand_ = std::chrono::steady_clock::now();
}

bool SftpSession::Close() {
    if (!open_) {
        return false;
    }
    open_ = false;
    // filesOpen_ is given to every opened file. A use count of one means nothing but the session
    // shares it now.
    if (filesOpen_.use_count() == 1 && !lost_) {
        // No file holds the channel: it ends in order, and the connection with it.
        ForgetSocket();
        sftp_.reset();
        // ssh_ itself is not freed here; the destructor or the next Connect frees it.
        ssh_disconnect(ssh_.get());
        return true;
    }
    // A file still holds the channel: it is left to fail, and the session frees it all later.
    Shutdown();
    return true;
}

// Shuts the socket down in both directions but leaves the descriptor open for libssh to close.
void SftpSession::Shutdown() {
    std::lock_guard lock(socketMutex_);
    if (socket_ >= 0) {
        ::shutdown(socket_, SHUT_RDWR);
    }
}

// Relative paths join onto folder_: "/home/u" with "docs" gives "/home/u/docs", and "/" with
// "docs" gives "/docs". Absolute paths pass unchanged. Nothing here resolves ".."; ChangeFolder
// asks the server to do that.
std::string SftpSession::Resolve(const std::string& path) const {
    if (path.starts_with('/')) {
        return path;
    }
    return folder_ + (folder_.ends_with('/') ? "" : "/") + path;
}

std::optional<std::string> SftpSession::CurrentFolder(
    const std::function<void(const std::string&)>& seen) {
    // No request is sent; folder_ is the value saved by LogIn or ChangeFolder. Done still runs so
    // the reply and the log show it.
    if (!sftp_) {
        return std::nullopt;
    }
    if (seen) {
        seen(folder_);
    }
    Done(true, "Current folder: " + folder_);
    return folder_;
}

SessionReply SftpSession::ChangeFolder(const std::string& path) {
    if (!sftp_) {
        return Done(false, "Cannot enter " + path);
    }
    // Canonicalising first means folder_ stores the server's form of the path, with ".." resolved.
    // The stat then confirms it is a folder.
    sftp::CharPtr canonical(sftp_canonicalize_path(sftp_.get(), Resolve(path).c_str()));
    if (!canonical) {
        return Done(false, "Cannot enter " + path);
    }
    sftp::AttributesPtr attributes(sftp_stat(sftp_.get(), canonical.get()));
    if (!attributes) {
        return Done(false, "Cannot enter " + path);
    }
    // Something that exists but is not a folder is reported without Done, since there is no SFTP
    // error text to add.
    if (attributes->type != SSH_FILEXFER_TYPE_DIRECTORY) {
        lastReply_ = SessionReply{};
        lastReply_.error = "Cannot enter " + path + ": not a folder";
        Log(lastReply_.error, LogColour::kRed);
        return lastReply_;
    }
    folder_ = canonical.get();
    return Done(true, "Entered " + folder_);
}

SessionReply SftpSession::MakeFolder(const std::string& path) {
    const std::string full = Resolve(path);
    // Mode 0755 is requested. When not logged in, Done adds "not logged in" to the error.
    return Done(sftp_ && sftp_mkdir(sftp_.get(), full.c_str(), 0755) == SSH_OK,
                "Made folder " + full);
}

SessionReply SftpSession::Rename(const std::string& from, const std::string& to, bool& accepted) {
    const std::string source = Resolve(from);
    const bool ok =
        sftp_ && sftp_rename(sftp_.get(), source.c_str(), Resolve(to).c_str()) == SSH_OK;
    // The old name was taken unless the server says there is none.
    accepted = ok || (sftp_ && sftp_get_error(sftp_.get()) != SSH_FX_NO_SUCH_FILE);
    return Done(ok, "Renamed " + source + " to " + Resolve(to));
}

SessionReply SftpSession::SetPermissions(const std::string& path, const std::string& mode) {
    const long bits = sftp::ModeOfDigits(mode);
    // An invalid mode is refused before any request is sent.
    if (bits < 0) {
        lastReply_ = SessionReply{};
        lastReply_.error = "Not a mode of octal digits: " + mode;
        Log(lastReply_.error, LogColour::kRed);
        return lastReply_;
    }
    const std::string full = Resolve(path);
    return Done(sftp_ && sftp_chmod(sftp_.get(), full.c_str(), static_cast<mode_t>(bits)) == SSH_OK,
                "Set the permissions of " + full + " to " + mode);
}

std::vector<SessionReply> SftpSession::Remove(const std::vector<RemovalItem>& items,
                                              const std::function<bool()>& stop) {
    // libssh has no asynchronous remove: each item waits for its answer.
    std::vector<SessionReply> replies;
    replies.reserve(items.size());
    for (const RemovalItem& item : items) {
        // stop is checked before each item, and lost_ ends the loop after a drop. replies can
        // therefore be shorter than items; each reply belongs to the item at the same index.
        if ((stop && stop()) || !sftp_ || lost_) {
            break;
        }
        const std::string full = Resolve(item.path);
        // Items are handled in the given order, and a folder goes through rmdir, which removes
        // only the folder itself.
        const bool ok = item.folder ? sftp_rmdir(sftp_.get(), full.c_str()) == SSH_OK
                                    : sftp_unlink(sftp_.get(), full.c_str()) == SSH_OK;
        replies.push_back(Done(ok, (item.folder ? "Deleted folder " : "Deleted ") + full));
    }
    return replies;
}

std::unique_ptr<RemoteFile> SftpSession::OpenDownload(const std::string& path, std::int64_t offset,
                                                      std::string& error) {
    const std::string full = Resolve(path);
    // offset is not applied here; it is passed to SftpDownload and only mentioned in the log line.
    sftp::FilePtr file(sftp_ ? sftp_open(sftp_.get(), full.c_str(), O_RDONLY, 0) : nullptr);
    const std::string from = offset > 0 ? " from byte " + std::to_string(offset) : "";
    const SessionReply reply = Done(file != nullptr, "Opened " + path + " for reading" + from);
    if (!file) {
        error = reply.error;
        return nullptr;
    }
    // The descriptor is read under the mutex and is -1 once ForgetSocket has run.
    int socket = -1;
    {
        std::lock_guard lock(socketMutex_);
        socket = socket_;
    }
    return std::make_unique<sftp::SftpDownload>(
        std::move(file), socket, static_cast<std::uint64_t>(offset), options_.timeout, filesOpen_);
}

std::unique_ptr<RemoteFile> SftpSession::OpenUpload(const std::string& path, std::int64_t offset,
                                                    bool append, std::string& error) {
    const std::string full = Resolve(path);
    // Only a fresh upload truncates. Offset 0 without append adds O_TRUNC. Offset 4096 keeps the
    // existing bytes and writes from byte 4096. Append ignores offset and starts at the file's
    // current size.
    const bool fromStart = offset == 0 && !append;
    const int flags = O_WRONLY | O_CREAT | (fromStart ? O_TRUNC : 0);
    sftp::FilePtr file(sftp_ ? sftp_open(sftp_.get(), full.c_str(), flags, 0644) : nullptr);
    // A negative offset is clamped to 0, but it still does not truncate, since it is not zero.
    std::uint64_t at = static_cast<std::uint64_t>(std::max<std::int64_t>(offset, 0));
    if (file && append) {
        sftp::AttributesPtr attributes(sftp_fstat(file.get()));
        // A failed fstat drops the handle, so the open is reported as failed with the server's
        // error text.
        if (!attributes) {
            file.reset();
        } else {
            at = attributes->size;
        }
    }
    const std::string from = at > 0 ? " from byte " + std::to_string(at) : "";
    const SessionReply reply = Done(file != nullptr, "Opened " + path + " for writing" + from);
    if (!file) {
        error = reply.error;
        return nullptr;
    }
    return std::make_unique<sftp::SftpUpload>(std::move(file), at, options_.timeout, filesOpen_);
}

std::optional<std::int64_t> SftpSession::FileSize(const std::string& path) {
    if (!sftp_) {
        return std::nullopt;
    }
    sftp::AttributesPtr attributes(sftp_stat(sftp_.get(), Resolve(path).c_str()));
    lastCommand_ = std::chrono::steady_clock::now();
    // Returns nothing for anything that is not a regular file, for attributes without a size, and
    // for sizes beyond INT64_MAX. lastCommand_ is stamped even on failure, but lost_ is never set
    // here.
    if (!attributes || attributes->type != SSH_FILEXFER_TYPE_REGULAR ||
        (attributes->flags & SSH_FILEXFER_ATTR_SIZE) == 0 ||
        attributes->size > static_cast<std::uint64_t>(INT64_MAX)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(attributes->size);
}

}  // namespace kovra
