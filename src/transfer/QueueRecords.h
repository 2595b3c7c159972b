#pragma once
// The records of the transfer engine: one item of a transfer's item list, one node of the transfer
// queue with its state and the pictures that follow from it, and how a request ended.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kovra {

using EntryId = std::uint64_t;  // a queue entry; 0 is none
using LogId = std::uint64_t;    // a request's log entry; 0 is none
inline constexpr EntryId kNoEntry = 0;

struct file_info {
    std::int64_t Size = 0;
    std::string Name;
    std::string LocalPath;   // uploads: full local path; downloads: path below the local folder
    std::string RemotePath;  // full remote path
    bool IsFolder = false;
    EntryId Entry = kNoEntry;
};

// Image indexes of the queue view.
enum QueueImage : int {
    kImageNone = -1,
    kImageFailed = 5,        // red cross
    kImageRequest = 6,       // closed folder
    kImageFolder = 7,        // open folder
    kImageWaiting = 16,      // clock
    kImageDone = 17,         // green tick
    kImageDownloading = 19,  // arrow down
    kImageUploading = 20,    // arrow up
    kImageSkipped = 22,      // skip mark: nothing moved, the overwrite question said no
};

// Where an entry stands. Workers set states; the pictures follow from them (ImagesOf).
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
};

enum class QueueEntryKind { kRequest, kFolder, kFile };

// The pictures of an entry: the state image and the normal image of the name column, and the
// picture of the direction column.
struct EntryImages {
    int state = kImageWaiting;
    int normal = kImageNone;
    int direction = kImageDownloading;
};

// The one place where states become pictures. A request shows its arrow while it runs and keeps
// it when stopped; the folders and the file a stop interrupted get the tick, as finished ones do.
constexpr EntryImages ImagesOf(EntryState state, QueueEntryKind kind, bool upload) {
    const int arrow = upload ? kImageUploading : kImageDownloading;
    const bool request = kind == QueueEntryKind::kRequest;
    EntryImages images;
    images.direction = arrow;
    images.normal = request                           ? kImageRequest
                    : kind == QueueEntryKind::kFolder ? kImageFolder
                                                      : kImageNone;
    switch (state) {
        case EntryState::kWaiting:
        case EntryState::kConnecting:
        case EntryState::kNotConnected:
            images.state = kImageWaiting;
            break;
        case EntryState::kRunning:
            images.state = request ? arrow : kImageWaiting;
            break;
        case EntryState::kDone:
            images.state = kImageDone;
            break;
        case EntryState::kSkipped:
            images.state = kImageSkipped;
            break;
        case EntryState::kFailed:
            images.state = kImageFailed;
            break;
        case EntryState::kStopped:
            images.state = request ? arrow : kImageDone;
            break;
    }
    return images;
}

// What the queue knows of a request's worker: whether it still runs, and how to stop it.
class TransferWorkerHandle {
  public:
    virtual ~TransferWorkerHandle() = default;
    virtual bool Running() const = 0;
    // Posts UM_ABORT to the worker.
    virtual void RequestAbort() = 0;
};

struct QueueEntry {
    std::string Name;
    std::string LocalPath;
    bool IsFolder = false;
    std::int64_t Size = 0;
    // File entry: percentage 0..100. Folder and request entry: bytes done or skipped below it.
    std::int64_t Progress = 0;
    // Folder and request entry: the part of Progress that belongs to skipped files (nothing moved
    // for it), and the files below that are done and that were skipped. Counted without telling
    // the listener: the request's end is told, and rates are read at every repaint.
    std::int64_t SkippedBytes = 0;
    std::int64_t FilesDone = 0;
    std::int64_t FilesSkipped = 0;
    EntryState State = EntryState::kWaiting;
    std::string Reason;  // failed or stopped: why, in words
    EntryId Parent = kNoEntry;
    bool IsRequest = false;
    bool IsUpload = false;
    std::shared_ptr<TransferWorkerHandle> Worker;  // the request's worker (its thread)
    // Request entry: items met in a walk and left out on purpose (links, special files), each
    // with a log line; they have no entry of their own.
    int LeftOut = 0;
    LogId Log = 0;  // request entry: its log, which goes with it

    QueueEntryKind Kind() const {
        return IsRequest  ? QueueEntryKind::kRequest
               : IsFolder ? QueueEntryKind::kFolder
                          : QueueEntryKind::kFile;
    }
};

inline EntryImages ImagesOf(const QueueEntry& entry) {
    return ImagesOf(entry.State, entry.Kind(), entry.IsUpload);
}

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
