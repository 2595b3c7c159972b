#pragma once
// The one seam between the workers and a protocol. The connection worker, both transfer workers
// and every walk (delete, download, upload) talk to a server only through a RemoteSession; FTP in
// all its forms is FtpSession, and another protocol is another implementation of this class that
// touches no walk and no window.
//
// A session is used by one worker thread; only Shutdown may be called from another thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/FileDigest.h"
#include "core/Login.h"
#include "core/NameCharset.h"
#include "core/RemoteEntry.h"

namespace kovra {

// What came of one step: whether it did what was asked, and the server's answer to it (its code
// and first line), or why there was none.
struct SessionReply {
    bool ok = false;
    int code = 0;      // 0: no answer came
    std::string text;  // the answer's first line
    std::string error;
};

// How a listing went: whether it started and came whole, and the server's last word on it.
struct ListingOutcome {
    bool started = false;  // the server accepted the listing and its data began to flow
    bool ok = false;       // every entry came and the server confirmed the listing
    int replyCode = 0;     // the answer that decided it (0: none came)
    std::string replyText;
    std::string error;  // why it failed, in words, when the answer does not say
};

struct FolderEntries {
    ListingOutcome outcome;
    std::vector<RemoteEntry> entries;
};

// What a walk needs of a folder's entries: their whole facts (sizes and times, for a download), or
// only their names and kinds (a delete), which a session may have for less.
enum class WalkListing { kFacts, kNamesAndKinds };

// One item of a removal: a file (or a link), or a folder that is empty by its turn.
struct RemovalItem {
    std::string path;
    bool folder = false;
};

// What a listing of the current folder tells its caller while it runs.
struct ListingCallbacks {
    std::function<void()> started;                    // accepted: entries follow
    std::function<void(RemoteEntry)> entry;           // one entry, in the server's order
    std::function<void(const std::string&)> rawLine;  // optional: each line as the server wrote it
    std::function<void()> ended;                      // after the last entry, before the last word
    std::function<bool()> stop;                       // asked often; true ends the listing
    std::chrono::milliseconds stopPoll{100};          // how often at least
};

// One file on its way to or from the server.
class RemoteFile {
  public:
    virtual ~RemoteFile() = default;
    // A download's next bytes, waiting at most wait: how many came, 0 at the end of the file,
    // nothing when none came in time. Throws platform::TcpError when the stream broke.
    virtual std::optional<std::size_t> Read(char* data, std::size_t size,
                                            std::chrono::milliseconds wait) = 0;
    // Sends some of an upload's bytes, waiting at most wait: how many went (maybe 0). Throws
    // platform::TcpError when the stream broke.
    virtual std::size_t Write(const char* data, std::size_t size,
                              std::chrono::milliseconds wait) = 0;
    // After a download's last byte: whether the stream ended as a whole file ends, not cut off
    // (expectedSize, the whole file's size from its first byte, -1 when unknown, helps where the
    // stream cannot tell). Error() says why not.
    virtual bool EndedWhole(std::int64_t expectedSize) = 0;
    // Ends the file: the stream is closed and the server's confirmation read; true when the
    // server confirmed the whole file.
    virtual bool Finish() = 0;
    // Stops the file before its end and waits at most replyWait for the server to settle;
    // quick skips the wait (the session is being shut down).
    virtual void Abort(std::chrono::milliseconds replyWait, bool quick) = 0;
    virtual std::string Error() const = 0;
};

class RemoteSession {
  public:
    virtual ~RemoteSession() = default;

    // Opens the connection; throws platform::TcpError when it cannot.
    virtual void Connect(std::chrono::milliseconds timeout) = 0;
    virtual LoginResult LogIn(const LoginTimeouts& timeouts = {}) = 0;
    // Open: connected and not closed by us (it may have been lost since).
    virtual bool IsOpen() const = 0;
    virtual bool Connected() const = 0;
    // The server went away or the connection broke.
    virtual bool Lost() const = 0;
    // File contents and listings travel protected.
    virtual bool DataProtected() const = 0;
    virtual std::chrono::steady_clock::time_point LastCommandTime() const = 0;
    // Keeps an idle connection from being dropped by the server.
    virtual void KeepAlive() = 0;
    // Closes the connection; true when it was open.
    virtual bool Close() = 0;
    // From any thread: a wait on the server ends at once.
    virtual void Shutdown() = 0;

    // The answer to the last step that had one.
    virtual SessionReply LastReply() const = 0;

    // The session's names: listed entries come with their shown names already; paths in requests
    // and replies (PWD) are the server's bytes, and this converts what the user typed into them.
    virtual NameCharset& Names() = 0;

    // The folder the server stands in; nothing when it would not say. seen, when given, learns
    // the folder as soon as it is known, before the answer is logged.
    virtual std::optional<std::string> CurrentFolder(
        const std::function<void(const std::string&)>& seen = {}) = 0;
    // Enters the folder; ".." goes up one.
    virtual SessionReply ChangeFolder(const std::string& path) = 0;
    virtual SessionReply MakeFolder(const std::string& path) = 0;
    // accepted says whether the server took the old name at all.
    virtual SessionReply Rename(const std::string& from, const std::string& to, bool& accepted) = 0;
    virtual SessionReply SetPermissions(const std::string& path, const std::string& mode) = 0;
    // Removes the items in their order and answers each, in the same order. The server may be
    // asked for several before the first answer comes (a distant server then costs little more
    // than a near one), so no item waits for another's answer: a folder after its contents just
    // fails when one of them stayed. A refusal goes on to the next item. stop is asked before
    // each item is asked for; once it says so, or the connection breaks, no further item is asked
    // for and the answers end there (fewer than the items). An item asked for whose answer never
    // came has none (code 0).
    virtual std::vector<SessionReply> Remove(const std::vector<RemovalItem>& items,
                                             const std::function<bool()>& stop) = 0;

    // Lists the current folder, entries as they come.
    virtual ListingOutcome List(const ListingCallbacks& callbacks) = 0;
    // Whether List shows a link as a link. When not, a folder it lists may be a link to one, and
    // only ListFolder tells.
    virtual bool ListShowsLinks() const = 0;
    // Lists the folder at path as it is (links as links) for a walk, without "." and ".." and
    // without names that cannot be one entry of it; the session may enter the folder to do so.
    virtual FolderEntries ListFolder(const std::string& path, std::function<bool()> stop,
                                     WalkListing detail) = 0;

    // Opens a file for reading or writing from offset (append: to the end of what is there).
    // Nothing when the server refused; error says why.
    virtual std::unique_ptr<RemoteFile> OpenDownload(const std::string& path, std::int64_t offset,
                                                     std::string& error) = 0;
    virtual std::unique_ptr<RemoteFile> OpenUpload(const std::string& path, std::int64_t offset,
                                                   bool append, std::string& error) = 0;

    // Whether a file can start at a byte other than the first: the server offers it and has not
    // refused it on this connection.
    virtual bool CanResume() const = 0;
    // The size of a file as the server tells it now; nothing when it will not say.
    virtual std::optional<std::int64_t> FileSize(const std::string& path) = 0;
    // The digest of a whole file as the server computes it; nothing when it offers none or
    // refuses.
    virtual std::optional<FileDigest> Digest(const std::string& path) = 0;
};

}  // namespace kovra
