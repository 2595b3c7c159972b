#pragma once
// What the download and the upload worker share: their own control connection with up to three
// login attempts, the abort checks, ABOR, and every change to the request's queue entries and log
// lines, each carried out on the user-interface thread while the worker waits.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/ControlConnection.h"
#include "core/DataConnection.h"
#include "core/Login.h"
#include "core/RemoteListing.h"
#include "core/RemoteSession.h"
#include "core/WorkerReports.h"
#include "core/Workers.h"
#include "platform/OwnedThread.h"
#include "transfer/QueueRecords.h"
#include "transfer/RateLimit.h"
#include "transfer/RequestCrew.h"
#include "transfer/TransferQueue.h"
#include "transfer/TransferRoute.h"

namespace kovra {

// Why an entry the user's stop cut short ended.
inline constexpr char kStoppedReason[] = "Stopped by the user.";

// What a transfer does with a file already at the destination.
enum class ExistingFiles {
    kAsk,     // the overwrite question (downloads) or replace (uploads)
    kResume,  // go on from a shorter copy, keep any other, never ask
};

struct TransferOptions {
    std::chrono::milliseconds connectTimeout{30000};
    DataTimeouts data;
    std::size_t blockSize = 256 * 1024;
    // Progress reaches the queue at most this often per request (and once when a file ends).
    std::chrono::milliseconds progressInterval{100};
    // After ABOR: how long to wait for what the server says before the worker ends.
    std::chrono::milliseconds abortReplyWait{3000};
    // A data connection that moves nothing for this long fails the file.
    std::chrono::milliseconds dataSilenceLimit{120000};
    // How long one wait for data lasts before the worker looks for a stop request.
    std::chrono::milliseconds dataPoll{100};
    // A folder this far below a top-level item is not walked into: a server whose folders hold
    // themselves would otherwise lead the walk on forever.
    std::size_t maxWalkDepth = 256;
    ListingLimits listing;
    ExistingFiles existing = ExistingFiles::kAsk;
    // A file whose connection broke is tried again this often, on a new login, from the bytes
    // already moved.
    int retries = 3;
    // A request's files move over up to this many connections at once, each logged in on its own;
    // the first also walks the folders.
    int connections = 1;
    // The program's bandwidth caps, shared by all its transfers; none: no cap.
    std::shared_ptr<SpeedLimits> limits;
};

// Where a request's worker reports: the queue (on the user-interface thread, reached through the
// main window) and the request's entry and log entry in it.
struct QueueTarget {
    Windows* windows = nullptr;
    WindowId mainWindow = kNoWindow;
    TransferQueue* queue = nullptr;  // touched only on the user-interface thread
    EntryId request = kNoEntry;
    LogId log = kNoEntry;
};

class TransferWorker : public TransferWorkerHandle,
                       public StoppableWorker,
                       public std::enable_shared_from_this<TransferWorker> {
  public:
    ~TransferWorker() override;
    TransferWorker(const TransferWorker&) = delete;
    TransferWorker& operator=(const TransferWorker&) = delete;

    // Starts the thread; it keeps the worker alive until it has ended.
    void Start();
    bool Running() const override { return thread_.Running(); }
    void RequestAbort() override;
    bool WaitFinished(std::chrono::milliseconds timeout) override {
        return thread_.WaitFinished(timeout);
    }
    // The front end closes: the request stops as if the user stopped it, and a read or login
    // that waits on the server ends at once.
    void RequestStop() override;

  protected:
    TransferWorker(QueueTarget target, std::vector<TransferItem> items,
                   const TransferRoute& request, TransferOptions options);

    // The transfer phase's parts that differ between downloads and uploads.
    // Makes a top-level item's entry (and the local or remote folder for a folder item).
    virtual void MakeTopEntry(TransferItem& item) = 0;
    // The items inside a folder item, each with its entry (and its local or remote folder made);
    // nothing when the folder failed, its entry marked so.
    virtual std::optional<std::vector<TransferItem>> FolderItems(TransferItem& folder) = 0;
    virtual void TransferFile(TransferItem& file) = 0;
    // A worker of the same kind for the same request, to take files over a connection of its own.
    virtual std::shared_ptr<TransferWorker> NewHelper() = 0;

    // Steps both walks use.
    void Log(const std::string& text);
    bool AbortCheck();
    bool Aborted() const { return abort_; }
    // Runs the items depth first in order with an abort check before each, each entry running and
    // then done (unless it failed or was skipped); the walk keeps its own stack and goes no deeper
    // than maxWalkDepth. Files go to the request's other connections where it has them; a folder
    // is done once its last file is.
    void TransferItems(std::vector<TransferItem>& items);
    // The cap on this worker's direction of data, or none.
    virtual RateLimit* Limit() const = 0;
    // How many bytes of want may move now under the cap (0: none yet, after a short wait).
    std::size_t Allowance(std::size_t want);
    // Gives back what an allowance did not use.
    void ReturnAllowance(std::size_t unused);
    // The request's turn at asking the user and its answers to all.
    RequestCrew& Crew() { return *crew_; }
    // Stops the file before its end, then waits a bounded time for what the server says.
    void AbortFile(RemoteFile& file);

    // How one attempt at a file ended.
    enum class FileEnd {
        kWhole,    // moved and confirmed
        kStopped,  // the user stopped it
        kRefused,  // trying again cannot help: the server or the local side said no
        kBroken,   // the connection broke or the server's refusal passes (4xx)
    };
    struct FileRun {
        FileEnd end = FileEnd::kWhole;
        std::string failure;  // kRefused, kBroken: why, for the log and the entry
    };
    // Runs attempt, and again on a new login while it ends broken, up to options_.retries times
    // after growing pauses; the file's entry says so meanwhile. The last attempt's end.
    FileRun WithRetries(const TransferItem& file, const std::function<FileRun()>& attempt);
    // How a file the server did not open or did not confirm ended: broken when the connection is
    // gone, no answer came or the answer was a passing refusal (4xx); refused otherwise.
    FileRun NotMoved(std::string failure) const;
    // The attempt number of the file being moved (0 on its first try).
    int Attempt() const { return attempt_; }
    // Lists a folder for a walk on this worker's session.
    FolderEntries ListFolder(const std::string& path);
    // A remote path (the server's bytes) as a message to a person shows it.
    std::string Shown(const std::string& remotePath);

    // Queue operations.
    EntryId AddFolderEntry(EntryId parent, const std::string& name, const std::string& localPath);
    EntryId AddFileEntry(EntryId parent, const std::string& name, const std::string& localPath,
                         std::int64_t size);
    void AddSize(EntryId entry, std::int64_t n);
    void SetState(EntryId entry, EntryState state, const std::string& reason = {});
    // The walk has come to the entry.
    void MarkRunning(EntryId entry);
    // A folder or file failed (refused, unreadable, broken off): logged, and its entry failed for
    // that reason.
    void FileFailed(EntryId entry, const std::string& reason);
    // An item a walk leaves out on purpose (a link, a special file): logged and counted on the
    // request, with no entry of its own.
    void LeaveOut(const std::string& reason);
    // A file the overwrite question said no to: shown and counted as skipped, its bytes as done.
    void FileSkipped(EntryId entry, std::int64_t size);
    EntryId ParentOf(EntryId entry);
    // Counts done bytes of a file, passing them on at most every progressInterval (always when
    // final is true).
    class Progress {
      public:
        Progress(TransferWorker& worker, EntryId entry, std::int64_t size);
        void Add(std::int64_t bytes);
        // Passes on what is still unsent once the interval has passed (for quiet moments).
        void Tick();
        void Finish();  // the file ended: final figures, exact
        // The file starts again at byte at (a resume or a new attempt): what was counted past it
        // is taken back.
        void Restart(std::int64_t at);
        std::int64_t Done() const { return done_; }

      private:
        void Flush(bool final);
        TransferWorker& worker_;
        EntryId entry_;
        EntryId parent_;
        std::int64_t size_;
        std::int64_t done_ = 0;
        std::int64_t unsent_ = 0;
        std::chrono::steady_clock::time_point lastFlush_;
    };
    // Skipped bytes count as done for the folders above.
    void CountSkipped(EntryId entry, std::int64_t size);

    bool RunOnQueue(const std::function<void(TransferQueue&)>& fn);

    const TransferRoute route_;
    std::unique_ptr<RemoteSession> session_;  // replaced only under sessionMutex_
    std::mutex sessionMutex_;                 // RequestStop reaches session_ from elsewhere
    std::atomic<bool> stopping_{false};
    const TransferOptions options_;
    QueueTarget target_;
    std::vector<TransferItem> items_;

  private:
    void Execute();
    // A helping connection's life: log in, then take files until none are left or the stop.
    void HelpOut();
    bool Login();
    // Hands a file to a free connection, or moves it here when the waiting list is long enough.
    void Dispatch(const TransferItem& file, std::vector<EntryId> folders);
    void RunJob(FileJob& job);
    void StartHelper();
    // After the walk: takes what waits, then waits for the helpers to end.
    void FinishJobs();
    // Sets a running entry done (a failed or skipped one keeps what it says).
    void FinishEntry(EntryId entry);
    void FolderWalked(EntryId folder);
    // Marks the items being worked on at each level of the walk as finished with after a stop;
    // the deepest level's own item only when the stop came while it ran.
    struct WalkLevel;
    void FinishInterrupted(const std::vector<WalkLevel>& stack, bool deepestRan);
    // The request's own end: its state set from how the transfer phase went, or from the login
    // attempts when none logged in.
    RequestOutcome EndOfTransfer();
    RequestOutcome EndOfLogin();
    RequestOutcome Stopped();  // the request ends as stopped
    void Fail(const std::string& text);
    void CloseControl();

    // Waits before a retry; false when a stop came meanwhile.
    bool PauseBeforeRetry(std::chrono::seconds pause);

    int attempt_ = 0;
    std::string loginFailure_;   // why the last login attempt that got an answer failed
    bool loginRefused_ = false;  // an attempt failed with the connection open

    std::shared_ptr<RequestCrew> crew_;
    bool helper_ = false;                // takes files for another worker's request
    std::atomic<bool> loggingIn_{true};  // a helper that has not logged in yet
    std::mutex helpersMutex_;
    std::vector<std::shared_ptr<TransferWorker>> helpers_;  // guarded by helpersMutex_
    // This worker has seen the request's stop.
    bool abort_ = false;
    platform::OwnedThread thread_;
};

// The local path of a download item: the request's local folder and the item's path below it.
std::string JoinLocal(const std::string& folder, const std::string& relative);

}  // namespace kovra
