#pragma once
// The records of the transfer engine: one item of a transfer's item list, and one node of the
// transfer queue.

#include <cstdint>
#include <memory>
#include <string>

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
};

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
    int StateImage = 0;
    int Image = kImageNone;
    EntryId Parent = kNoEntry;
    bool IsRequest = false;
    bool IsUpload = false;
    std::shared_ptr<TransferWorkerHandle> Worker;  // the request's worker (its thread)
    bool Failed = false;   // file entry: refused, failed or unopenable (shown with the red cross)
    bool Skipped = false;  // file entry: not sent because the overwrite question said no
    // Request entry: items met in a walk and left out on purpose (links, special files), each
    // with a log line; they have no entry of their own.
    int LeftOut = 0;
};

// a + b for sizes and byte counts that come from a server: held at the int64 range instead of
// overflowing.
std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b);

}  // namespace kovra
