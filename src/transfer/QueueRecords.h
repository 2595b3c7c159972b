#pragma once
// The records of the transfer engine: one item of a transfer's item list, one node of the transfer
// queue with its state, kind and direction, and how a request ended.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kovra {

using EntryId = std::uint64_t;  // a queue entry; 0 is none
using LogId = std::uint64_t;    // a request's log entry; 0 is none
inline constexpr EntryId kNoEntry = 0;

// One item of a request's walk: a file or folder to send or receive, and its queue entry.
struct TransferItem {
    std::int64_t size = 0;
    std::string name;
    std::string localPath;   // uploads: full local path; downloads: path below the local folder
    std::string remotePath;  // full remote path
    bool isFolder = false;
    EntryId entry = kNoEntry;
};

// Where an entry stands. Workers set states; the views show pictures for them.
enum class EntryState {
    kWaiting,       // not yet started
    kConnecting,    // request: its worker is logging in
    kRunning,       // request: its transfer phase runs; folder or file: being worked on
    kDone,          // finished with (a request: every part of it went)
    kFailed,        // Reason says why: a refused or broken file, a login the server refused, a
                    // request with a failed part
    kStopped,       // the request was stopped while this was under way
    kSkipped,       // file: the overwrite question said no; request: it said no to every file
    kNotConnected,  // request: no attempt got an open connection to log in on
    kRetrying,      // file: broken off, about to be tried again; Reason: "Retrying (2 of 3)"
    kInterrupted,   // request: the program ended before it did; it can be resumed
};

enum class QueueEntryKind { kRequest, kFolder, kFile };

// What the queue knows of a request's worker: whether it still runs, and how to stop it.
class TransferWorkerHandle {
  public:
    virtual ~TransferWorkerHandle() = default;
    virtual bool Running() const = 0;
    // Asks the worker to stop the request.
    virtual void RequestAbort() = 0;
};

struct QueueEntry {
    std::string name;
    std::string localPath;
    bool isFolder = false;
    std::int64_t size = 0;
    // File entry: percentage 0..100. Folder and request entry: bytes done or skipped below it.
    std::int64_t progress = 0;
    // Folder and request entry: the part of Progress that belongs to skipped files (nothing moved
    // for it), and the files below that are done and that were skipped. Counted without telling
    // the listener: the request's end is told, and rates are read at every repaint.
    std::int64_t skippedBytes = 0;
    std::int64_t filesDone = 0;
    std::int64_t filesSkipped = 0;
    EntryState state = EntryState::kWaiting;
    std::string reason;  // failed or stopped: why, in words
    EntryId parent = kNoEntry;
    bool isRequest = false;
    bool isUpload = false;
    std::shared_ptr<TransferWorkerHandle> worker;  // the request's worker (its thread)
    // Request entry: items met in a walk and left out on purpose (links, special files), each
    // with a log line; they have no entry of their own.
    int leftOut = 0;
    LogId log = 0;  // request entry: its log, which goes with it

    QueueEntryKind Kind() const {
        return isRequest  ? QueueEntryKind::kRequest
               : isFolder ? QueueEntryKind::kFolder
                          : QueueEntryKind::kFile;
    }
};

// How a request ended; its worker tells it once, after it closed its connection.
enum class RequestEnd {
    kDone,
    kLoginFailed,  // no attempt logged in: nothing was transferred
    kPartsFailed,  // logged in, and some folders or files failed
    kStopped,
};

struct RequestOutcome {
    EntryId request = kNoEntry;
    RequestEnd end = RequestEnd::kDone;
    std::string reason;                // failed or stopped: why, in words
    std::vector<EntryId> failedParts;  // kPartsFailed: the failed entries, in tree order
};

// a + b for sizes and byte counts that come from a server: held at the int64 range instead of
// overflowing.
std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b);

}  // namespace kovra
