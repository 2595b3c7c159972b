/*
 * Runs one transfer request on its own thread. It logs in with up to three tries, creates queue
 * entries for the top items, walks folders depth-first dispatching each file, then settles the
 * request's final state and reports the outcome. Every queue change goes through RunOnQueue, which
 * runs a function on the main window's thread; callers read locals set inside it once it returns.
 * Stopping has two strengths: RequestAbort raises the crew's stop so walks and pauses end, while
 * RequestStop also sets stopping_, shuts the session and stops every helper. Progress batches a
 * file's bytes and flushes them at most once per interval.
 */
#include "transfer/TransferWorker.h"

#include "core/Sessions.h"
#include "transfer/ResumePlan.h"

namespace kovra {
namespace {

// The entry's path below its request, as a user reads it.
std::string PathBelowRequest(const TransferQueue& q, EntryId id) {
    // Names are prepended while climbing, so file c in folder b in folder a gives "a/b/c". The
    // request's own name is left out.
    std::string path;
    for (const QueueEntry* e = q.Find(id); e != nullptr && !e->isRequest; e = q.Find(e->parent)) {
        path = path.empty() ? e->name : e->name + "/" + path;
    }
    return path;
}

// "2 parts failed: a/b.txt, c" with at most a few names, so that a long list stays readable.
std::string FailedPartsText(const TransferQueue& q, const std::vector<EntryId>& failed) {
    // With 12 failed entries, the text names the first 10 and ends with " and 2 more".
    constexpr std::size_t kNamed = 10;
    if (failed.empty()) {
        return {};
    }
    std::string text =
        std::to_string(failed.size()) + (failed.size() == 1 ? " part failed: " : " parts failed: ");
    for (std::size_t i = 0; i < failed.size() && i < kNamed; ++i) {
        text += (i == 0 ? "" : ", ") + PathBelowRequest(q, failed[i]);
    }
    if (failed.size() > kNamed) {
        text += " and " + std::to_string(failed.size() - kNamed) + " more";
    }
    return text;
}

}  // namespace

// "" with "x" gives "x", while both "/tmp/" and "/tmp" give "/tmp/x", so the separator is never
// doubled or missing.
std::string JoinLocal(const std::string& folder, const std::string& relative) {
    if (folder.empty()) {
        return relative;
    }
    if (folder.back() == '/') {
        return folder + relative;
    }
    return folder + "/" + relative;
}

TransferWorker::TransferWorker(QueueTarget target, std::vector<TransferItem> items,
                               const TransferRoute& request, TransferOptions options)
    : route_(request),
      options_(options),
      target_(target),
      items_(std::move(items)),
      crew_(std::make_shared<RequestCrew>(options.connections)) {}

TransferWorker::~TransferWorker() = default;

void TransferWorker::Start() {
    // shared_from_this requires the worker to already be owned by a shared_ptr, as Create's result
    // is; on a worker not owned that way it throws.
    thread_.Start(shared_from_this(), [this] { Execute(); });
}

void TransferWorker::RequestAbort() {
    // Unlike RequestStop, this leaves stopping_ and the session alone, so the walk ends at its
    // next AbortCheck. Only helpers still logging in are stopped outright.
    crew_->Stop().Raise();
    // A helper still logging in would hold the request's end back until its server answers.
    std::lock_guard lock(helpersMutex_);
    for (const auto& helper : helpers_) {
        if (helper->loggingIn_) {
            helper->RequestStop();
        }
    }
}

void TransferWorker::RequestStop() {
    stopping_ = true;
    crew_->Stop().Raise();
    {
        // The lock pairs with Login's swap of session_, so the shutdown reaches whichever session
        // is current.
        std::lock_guard lock(sessionMutex_);
        if (session_) {
            session_->Shutdown();
        }
    }
    std::lock_guard lock(helpersMutex_);
    for (const auto& helper : helpers_) {
        helper->RequestStop();
    }
}

void TransferWorker::Execute() {
    // A helper only runs HelpOut: it sets no request state and makes no outcome or report of its
    // own.
    if (helper_) {
        HelpOut();
        return;
    }
    SetState(target_.request, EntryState::kConnecting);
    bool loggedIn = false;
    // Up to three login attempts, ended early by a stop.
    for (int attempt = 0; attempt < 3 && !loggedIn && !stopping_; ++attempt) {
        loggedIn = Login();
    }
    RequestOutcome finished;
    if (loggedIn) {
        SetState(target_.request, EntryState::kRunning);
        for (auto& item : items_) {
            MakeTopEntry(item);
        }
        TransferItems(items_);
        FinishJobs();
        finished = EndOfTransfer();
        CloseControl();
    } else {
        finished = EndOfLogin();
    }
    // The last word of every run, however it went.
    RunOnQueue([&](TransferQueue& q) { q.ReportFinished(finished); });
}

bool TransferWorker::Login() {
    FtpSessionOptions sessionOptions;
    sessionOptions.data = options_.data;
    sessionOptions.listingSilence = options_.dataSilenceLimit;
    sessionOptions.listing = options_.listing;
    sessionOptions.quietWhenClosed = true;
    // A fresh session is opened for each attempt, and the old one is replaced under the lock.
    auto session = OpenSession(route_.connection, sessionOptions,
                               [this](const std::string& text, LogColour) { Log(text); });
    {
        std::lock_guard lock(sessionMutex_);
        session_ = std::move(session);
    }
    // Checked after the swap, so a stop that shut the previous session just before the swap is not
    // lost.
    if (stopping_) {
        return false;  // asked to stop while the last connection was being replaced
    }
    Log("Trying to connect with " + route_.connection.host);
    try {
        // A TCP error ends this attempt only; Execute may try again.
        session_->Connect(options_.connectTimeout);
    } catch (const platform::TcpError& e) {
        Log(e.what());
        return false;
    }
    Log("Connection Established");
    constexpr std::chrono::milliseconds kTransferReplyTimeout{3000};
    LoginResult login = session_->LogIn(
        {kTransferReplyTimeout, kTransferReplyTimeout, ControlConnection::kReplyTimeout});
    if (!login.Ok()) {
        Fail(login.failure);
        return false;
    }
    // A login that reported success still counts only if the connection is up.
    return session_->Connected();
}

void TransferWorker::Fail(const std::string& text) {
    Log(text);
    // Kept so EndOfLogin can use it as the reason. When the session is still open, the control
    // connection is closed and loginRefused_ is set, which keeps EndOfLogin from overwriting the
    // state; the request is marked failed unless this worker is a helper.
    loginFailure_ = text;
    if (session_ && session_->IsOpen()) {
        CloseControl();
        loginRefused_ = true;
        if (!helper_) {
            SetState(target_.request, EntryState::kFailed, text);
        }
    }
}

void TransferWorker::CloseControl() {
    if (session_ && session_->Close()) {
        Log("Disconnected");
    }
}

void TransferWorker::Log(const std::string& text) {
    RunOnQueue([&](TransferQueue& q) { q.AppendLog(target_.log, text); });
}

bool TransferWorker::AbortCheck() {
    // Latches: once the stop has been seen, abort_ stays true for every later check.
    if (crew_->Stop().Raised()) {
        abort_ = true;
    }
    return abort_;
}

std::size_t TransferWorker::Allowance(std::size_t want) {
    RateLimit* limit = Limit();
    // Without a rate limit, the whole amount is granted at once.
    return limit == nullptr ? want : limit->Grant(want, options_.dataPoll);
}

void TransferWorker::ReturnAllowance(std::size_t unused) {
    if (RateLimit* limit = Limit()) {
        limit->Return(unused);
    }
}

// The items of one folder and how far the walk has come through them. The top level is the
// request's own item list, left where it is; the levels below own their items.
struct TransferWorker::WalkLevel {
    std::vector<TransferItem>* items = nullptr;
    std::size_t next = 0;
    std::unique_ptr<std::vector<TransferItem>> owned;
};

// An iterative depth-first walk. Each level's next has already moved past the item being handled,
// so next - 1 is always the folder that the level below belongs to.
void TransferWorker::TransferItems(std::vector<TransferItem>& items) {
    std::vector<WalkLevel> stack;
    stack.push_back({&items, 0, nullptr});
    // The folders that hold the level being walked, outermost first.
    auto openFolders = [&stack] {
        std::vector<EntryId> folders;
        for (std::size_t i = 0; i + 1 < stack.size(); ++i) {
            // Every level below the top was pushed for the item at next - 1 of the level above it.
            folders.push_back((*stack[i].items)[stack[i].next - 1].entry);
        }
        return folders;
    };
    while (!stack.empty()) {
        WalkLevel& level = stack.back();
        // A finished level is popped, and the folder that owned it is reported as walked.
        if (level.next == level.items->size()) {
            stack.pop_back();
            if (!stack.empty()) {
                FolderWalked((*stack.back().items)[stack.back().next - 1].entry);
            }
            continue;
        }
        if (AbortCheck()) {
            FinishInterrupted(stack, false);
            return;
        }
        // next moves before dispatch, and both openFolders and FinishInterrupted rely on that.
        TransferItem& item = (*level.items)[level.next++];
        if (!item.isFolder) {
            Dispatch(item, openFolders());
            if (abort_) {
                FinishInterrupted(stack, false);  // the file's own entry says how it ended
                return;
            }
            continue;
        }
        MarkRunning(item.entry);
        // Depth counts the levels on the stack. Past maxWalkDepth the folder fails and is not
        // listed.
        if (stack.size() > options_.maxWalkDepth) {
            FileFailed(item.entry, "Not walked into, too deep below the transfer: " + item.name);
            continue;
        }
        auto children = FolderItems(item);
        if (abort_) {
            FinishInterrupted(stack, true);
            return;
        }
        // An empty result pushes no level, so FolderWalked is not called for that folder here.
        if (children) {
            // The items live on the heap, so the raw pointer stays valid when the stack vector
            // grows and moves its levels.
            auto owned = std::make_unique<std::vector<TransferItem>>(std::move(*children));
            std::vector<TransferItem>* below = owned.get();
            stack.push_back({below, 0, std::move(owned)});
        }
    }
}

void TransferWorker::FinishEntry(EntryId entry) {
    RunOnQueue([&](TransferQueue& q) {
        const QueueEntry* e = q.Find(entry);
        // A failed or skipped entry keeps what it says.
        if (e != nullptr && e->state == EntryState::kRunning) {
            q.SetState(entry, EntryState::kDone);
        }
    });
}

void TransferWorker::FinishInterrupted(const std::vector<WalkLevel>& stack, bool deepestRan) {
    // The interrupted item and the folders around it are finished with; what had not started yet
    // keeps waiting.
    for (std::size_t i = 0; i < stack.size(); ++i) {
        const WalkLevel& level = stack[i];
        // In each level, the item at next - 1 is the one in progress. Every level but the deepest
        // holds a folder being walked, and that folder is stopped. The deepest item is stopped
        // only when deepestRan, as for a folder whose listing was cut short; an interrupted file
        // sets its own state.
        if (level.next > 0 && (i + 1 < stack.size() || deepestRan)) {
            SetState((*level.items)[level.next - 1].entry, EntryState::kStopped, kStoppedReason);
        }
    }
}

RequestOutcome TransferWorker::Stopped() {
    RequestOutcome finished;
    finished.request = target_.request;
    finished.end = RequestEnd::kStopped;
    finished.reason = kStoppedReason;
    SetState(target_.request, EntryState::kStopped, finished.reason);
    return finished;
}

RequestOutcome TransferWorker::EndOfTransfer() {
    RequestOutcome finished;
    finished.request = target_.request;
    if (abort_) {
        return Stopped();
    }
    RunOnQueue([&](TransferQueue& q) {
        // Descendants keeps row order, so failedParts and its text list failures in the order the
        // rows show them.
        for (EntryId id : q.Descendants(target_.request)) {
            if (q.Find(id)->state == EntryState::kFailed) {
                finished.failedParts.push_back(id);
            }
        }
        finished.reason = FailedPartsText(q, finished.failedParts);
    });
    if (finished.failedParts.empty()) {
        // Nothing failed; when every file was skipped nothing moved either, and the request
        // must not look like a transfer that went.
        bool allSkipped = false;
        RunOnQueue([&](TransferQueue& q) {
            const QueueEntry* e = q.Find(target_.request);
            // Uses the counters SetState keeps on the request: 3 skipped and 0 done gives Skipped,
            // while any done file gives Done.
            allSkipped = e != nullptr && e->filesSkipped > 0 && e->filesDone == 0;
        });
        SetState(target_.request, allSkipped ? EntryState::kSkipped : EntryState::kDone);
        return finished;
    }
    // A request with a failed part is not done: the user must see that something is missing.
    finished.end = RequestEnd::kPartsFailed;
    SetState(target_.request, EntryState::kFailed, finished.reason);
    return finished;
}

RequestOutcome TransferWorker::EndOfLogin() {
    if (stopping_) {
        return Stopped();  // closed before it logged in: nothing failed, the request was ended
    }
    RequestOutcome finished;
    finished.request = target_.request;
    finished.end = RequestEnd::kLoginFailed;
    // The text recorded by Fail wins over the generic reason.
    finished.reason =
        loginFailure_.empty() ? "Could not log in to " + route_.connection.host : loginFailure_;
    if (!loginRefused_) {
        // No server refused it: the request keeps the clock it had.
        SetState(target_.request, EntryState::kNotConnected, finished.reason);
    }
    return finished;
}

std::string TransferWorker::Shown(const std::string& remotePath) {
    return session_->Names().ToShown(remotePath);
}

FolderEntries TransferWorker::ListFolder(const std::string& path) {
    // The listing gives up once an abort is seen or the connection drops.
    return session_->ListFolder(
        path, [this] { return AbortCheck() || !session_->Connected(); }, WalkListing::kFacts);
}

void TransferWorker::AbortFile(RemoteFile& file) {
    // Once the front end closes, the connection is shut: nothing more will be read from it.
    file.Abort(options_.abortReplyWait, stopping_);
}

TransferWorker::FileRun TransferWorker::NotMoved(std::string failure) const {
    const int code = session_->LastReply().code;
    // By FTP reply classes a 4xx is transient. That, a lost or closed connection, or no reply at
    // all (code 0) marks the run as broken and retryable; any other code, such as 550, is a
    // refusal.
    const bool broken = session_->Lost() || !session_->Connected() || code == 0 || code / 100 == 4;
    return {broken ? FileEnd::kBroken : FileEnd::kRefused, std::move(failure)};
}

TransferWorker::FileRun TransferWorker::WithRetries(const TransferItem& file,
                                                    const std::function<FileRun()>& attempt) {
    // attempt_ counts the retries of this file only, so it restarts at 0 for each file.
    attempt_ = 0;
    FileRun run = attempt();
    // Only broken runs are retried, so with retries set to 2 a file gets at most three attempts. A
    // failed re-login counts as another broken run and uses up an attempt.
    while (run.end == FileEnd::kBroken && attempt_ < options_.retries && !stopping_) {
        ++attempt_;
        const std::chrono::seconds pause = RetryPause(attempt_);
        const std::string retrying = RetryingText(attempt_, options_.retries);
        Log(run.failure);
        Log(retrying + " " + Shown(file.remotePath) + " in " + std::to_string(pause.count()) +
            (pause.count() == 1 ? " second" : " seconds"));
        SetState(file.entry, EntryState::kRetrying, retrying);
        // A stop during the pause ends the file as stopped, without reconnecting.
        if (!PauseBeforeRetry(pause)) {
            return {FileEnd::kStopped, {}};
        }
        CloseControl();
        if (!Login()) {
            run = {FileEnd::kBroken, "Could not log in again to " + route_.connection.host};
            continue;
        }
        SetState(file.entry, EntryState::kRunning);
        run = attempt();
    }
    return run;
}

bool TransferWorker::PauseBeforeRetry(std::chrono::seconds pause) {
    // A true from WaitFor latches abort_, which also ends the walk after the current file.
    if (crew_->Stop().WaitFor(pause)) {
        abort_ = true;
    }
    return !abort_;
}

bool TransferWorker::RunOnQueue(const std::function<void(TransferQueue&)>& fn) {
    // Without a target the function never runs, and callers keep their defaults, such as kNoEntry
    // from AddFolderEntry.
    if (target_.windows == nullptr || target_.queue == nullptr) {
        return false;
    }
    TransferQueue* queue = target_.queue;
    // Callers read locals the function set as soon as this returns, so they rely on Call having
    // run it by then.
    return target_.windows->Call(target_.mainWindow, [&] { fn(*queue); });
}

EntryId TransferWorker::AddFolderEntry(EntryId parent, const std::string& name,
                                       const std::string& localPath) {
    EntryId id = kNoEntry;
    RunOnQueue([&](TransferQueue& q) { id = q.AddFolder(parent, name, localPath); });
    return id;
}

EntryId TransferWorker::AddFileEntry(EntryId parent, const std::string& name,
                                     const std::string& localPath, std::int64_t size) {
    EntryId id = kNoEntry;
    RunOnQueue([&](TransferQueue& q) { id = q.AddFile(parent, name, localPath, size); });
    return id;
}

void TransferWorker::AddSize(EntryId entry, std::int64_t n) {
    RunOnQueue([&](TransferQueue& q) { q.AddSize(entry, n); });
}

void TransferWorker::SetState(EntryId entry, EntryState state, const std::string& reason) {
    RunOnQueue([&](TransferQueue& q) { q.SetState(entry, state, reason); });
}

void TransferWorker::MarkRunning(EntryId entry) {
    RunOnQueue([&](TransferQueue& q) {
        const QueueEntry* e = q.Find(entry);
        // A folder that failed as it was made stays failed.
        if (e != nullptr && e->state == EntryState::kWaiting) {
            q.SetState(entry, EntryState::kRunning);
        }
    });
}

void TransferWorker::FileFailed(EntryId entry, const std::string& reason) {
    Log(reason);
    SetState(entry, EntryState::kFailed, reason);
}

// The left-out count goes on the request, not on any entry below it.
void TransferWorker::LeaveOut(const std::string& reason) {
    Log(reason);
    RunOnQueue([&](TransferQueue& q) { q.CountLeftOut(target_.request); });
}

void TransferWorker::FileSkipped(EntryId entry, std::int64_t size) {
    SetState(entry, EntryState::kSkipped);
    CountSkipped(entry, size);
}

EntryId TransferWorker::ParentOf(EntryId entry) {
    EntryId parent = kNoEntry;
    RunOnQueue([&](TransferQueue& q) {
        if (const QueueEntry* e = q.Find(entry)) {
            parent = e->parent;
        }
    });
    return parent;
}

void TransferWorker::CountSkipped(EntryId entry, std::int64_t size) {
    // The bytes go to the parent's chain because AddSkippedBytes starts at the id it is given, and
    // the file's own Progress is a percentage.
    EntryId parent = ParentOf(entry);
    RunOnQueue([&](TransferQueue& q) { q.AddSkippedBytes(parent, size); });
}

// The parent is looked up once, through the queue, and every flush adds bytes to it.
TransferWorker::Progress::Progress(TransferWorker& worker, EntryId entry, std::int64_t size)
    : worker_(worker),
      entry_(entry),
      parent_(worker.ParentOf(entry)),
      size_(size),
      lastFlush_(std::chrono::steady_clock::now()) {}

void TransferWorker::Progress::Add(std::int64_t bytes) {
    done_ += bytes;
    unsent_ += bytes;
    // Flushing at most once per progressInterval keeps queue calls few during a fast transfer.
    if (std::chrono::steady_clock::now() - lastFlush_ >= worker_.options_.progressInterval) {
        Flush(false);
    }
}

// Sends bytes that Add held back when no new data arrives to trigger a flush.
void TransferWorker::Progress::Tick() {
    if (unsent_ > 0 &&
        std::chrono::steady_clock::now() - lastFlush_ >= worker_.options_.progressInterval) {
        Flush(false);
    }
}

void TransferWorker::Progress::Restart(std::int64_t at) {
    // On a resume, unsent_ takes the jump: done 500 restarted at 200 adds -300, and the flush
    // takes those bytes back off the folders.
    unsent_ += at - done_;
    done_ = at;
    if (unsent_ != 0) {
        Flush(false);
    }
}

void TransferWorker::Progress::Finish() {
    Flush(true);
}

void TransferWorker::Progress::Flush(bool final) {
    std::int64_t percent = 0;
    if (size_ > 0) {
        // Done 250 of 1000 gives 25; the result is capped at 100 when more arrives than the listed
        // size.
        percent = std::min<std::int64_t>(100, done_ * 100 / size_);
    } else if (final) {
        percent = 100;  // an empty file is complete once it ended
    }
    // unsent_ is cleared before the call, so each byte reaches the parents only once.
    std::int64_t bytes = unsent_;
    unsent_ = 0;
    lastFlush_ = std::chrono::steady_clock::now();
    EntryId entry = entry_;
    EntryId parent = parent_;
    worker_.RunOnQueue([&](TransferQueue& q) {
        q.SetProgress(entry, percent);
        q.AddBytes(parent, bytes);
    });
}

}  // namespace kovra
