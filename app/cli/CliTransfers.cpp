/*
 * Carries out the get and put commands through the session's transfer queue. Get asks the server
 * for its current folder, groups the typed paths by remote folder, lists each folder and starts
 * one download for the matching rows; Put turns local paths into rows for one upload into the
 * target folder. RunRequest sets the overwrite policy and attaches a RequestWatch to the queue
 * before starting the worker on the user-interface thread; Follow then waits for the end, drawing
 * a progress line, and walks the request's queue entries to count files, bytes, skips and
 * failures. Report prints the summary and returns the exit status.
 */
#include "CliTransfers.h"

#include "RemoteRows.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>

#include "core/ListingParser.h"
#include "transfer/DownloadWorker.h"
#include "transfer/TransferRequests.h"

namespace kovra::cli {
namespace {

namespace fs = std::filesystem;

// Divides by 1024 until below 1024, at most up to GiB/s: 3,145,728 bytes in 2 seconds is 1,572,864
// B/s, then 1536 KiB/s, then "1.5 MiB/s". Zero seconds gives "0.0 B/s".
std::string Rate(double bytes, double seconds) {
    double rate = seconds > 0 ? bytes / seconds : 0;
    const char* units[] = {"B/s", "KiB/s", "MiB/s", "GiB/s"};
    int u = 0;
    while (rate >= 1024 && u < 3) {
        rate /= 1024;
        ++u;
    }
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << rate << " " << units[u];
    return text.str();
}

// The mode --on-exists gives, or the default one.
std::string OnExistsMode(const CliOptions& o, bool interactive) {
    // Without --on-exists, an interactive run asks and any other run skips.
    return o.onExists.empty() ? (interactive ? "ask" : "skip") : o.onExists;
}

// The answer to the overwrite question, as --on-exists says (resume never asks).
std::function<OverwriteAnswer(const std::string&, bool)> OverwritePolicy(const CliOptions& o,
                                                                         bool interactive,
                                                                         std::ostream& err) {
    const std::string mode = OnExistsMode(o, interactive);
    if (mode == "overwrite") {
        return [](const std::string&, bool) { return OverwriteAnswer::kYesToAll; };
    }
    // Resume is carried out through ExistingFiles::kResume in RunRequest; any question still asked
    // is declined for all.
    if (mode == "skip" || mode == "resume") {
        return [](const std::string&, bool) { return OverwriteAnswer::kNoToAll; };
    }
    // Only an explicit yes replaces a file: the end of input or an answer not understood keeps it.
    auto inputEnded = std::make_shared<bool>(false);
    // err is held by reference, so that stream must stay alive as long as the session keeps this
    // answer.
    return [&err, inputEnded](const std::string& name, bool canResume) {
        std::string line;
        if (!*inputEnded) {
            err << "\n"
                << OverwriteQuestionText(name) << "\n[y] Yes  [n] No  [a] Yes to All  [N] No to All"
                << (canResume ? "  [r] Resume" : "") << ": " << std::flush;
            *inputEnded = !std::getline(std::cin, line);
        }
        // After the end of input every question returns kClosed without prompting.
        if (*inputEnded) {
            err << "\nNo answer: keeping the local file " << name << "\n";
            return OverwriteAnswer::kClosed;
        }
        if (line == "y" || line == "Y" || line == "yes") {
            return OverwriteAnswer::kYes;
        }
        if (line == "a" || line == "A") {
            return OverwriteAnswer::kYesToAll;
        }
        // Only a capital N declines all; a lowercase n declines just this file.
        if (line == "N") {
            return OverwriteAnswer::kNoToAll;
        }
        if (canResume && (line == "r" || line == "R")) {
            return OverwriteAnswer::kResume;
        }
        // "n", "no" and anything unrecognised all give kNo; only the unrecognised answer gets a
        // note.
        if (line != "n" && line != "no") {
            err << "Not an answer: keeping the local file " << name << "\n";
        }
        return OverwriteAnswer::kNo;
    };
}

// The figures of the progress line.
struct Figures {
    std::int64_t size = 0;
    std::int64_t done = 0;
    int percent = 0;
    // The defaulted comparison lets DataChanged drop updates that would leave the line as it is.
    bool operator==(const Figures&) const = default;
};

// Listens to the queue for one request: its progress, for the progress line, and its end. The
// listener runs on the user-interface thread and keeps what it heard under the mutex, where the
// waiting thread finds it.
class RequestWatch final : public TransferQueue::Listener {
  public:
    RequestWatch(CliSession& session, bool trackProgress)
        : session_(session), trackProgress_(trackProgress) {
        // The queue is touched only on the user-interface thread, so the listener is set and
        // cleared there; RunSync blocks until done.
        session_.Ui().RunSync([this] { session_.Queue().SetListener(this); });
    }
    ~RequestWatch() override {
        session_.Ui().RunSync([this] { session_.Queue().SetListener(nullptr); });
    }
    RequestWatch(const RequestWatch&) = delete;
    RequestWatch& operator=(const RequestWatch&) = delete;

    // Waits for the request's end. On each change of its progress, draw gets the figures, at most
    // once per interval.
    RequestOutcome Wait(EntryId request, const std::function<void(const Figures&)>& draw,
                        std::chrono::milliseconds interval) {
        std::unique_lock lock(mutex_);
        // Until set, DataChanged ignores every entry because request_ holds kNoEntry.
        request_ = request;
        auto nextDraw = std::chrono::steady_clock::now();
        for (;;) {
            // Checked before any drawing, so an end recorded before Wait began returns at once,
            // and an end beats a pending draw.
            auto end = finished_.find(request);
            if (end != finished_.end()) {
                return end->second;
            }
            if (!figuresChanged_) {
                changed_.wait(lock);
                continue;
            }
            if (std::chrono::steady_clock::now() < nextDraw) {
                // Throttles drawing: with a 250 ms interval, a change 100 ms after a draw waits
                // another 150 ms.
                changed_.wait_until(lock, nextDraw);
                continue;
            }
            // Unlocked before RunSync because DataChanged on the user-interface thread takes this
            // mutex; holding it while waiting on that thread would block both.
            lock.unlock();
            // On the user-interface thread, so that the line never cuts into the overwrite
            // question, which is asked there.
            session_.Ui().RunSync([&] { draw(TakeLatest()); });
            lock.lock();
            nextDraw = std::chrono::steady_clock::now() + interval;
        }
    }

    void DataChanged(EntryId entry, QueueColumns columns) override {
        // When progress is not tracked, the figures never change and Wait never draws.
        if (!trackProgress_ ||
            !(columns.Has(QueueColumn::kProgress) || columns.Has(QueueColumn::kSize))) {
            return;
        }
        const TransferQueue& q = session_.Queue();
        std::lock_guard lock(mutex_);
        const QueueEntry* e = q.Find(entry);
        if (entry != request_ || e == nullptr) {
            return;
        }
        // The percentage comes from the queue, not from done and size here.
        const Figures now{e->size, e->progress, q.Percentage(entry)};
        if (now == figures_) {
            return;  // told, but nothing on the line would change
        }
        figures_ = now;
        figuresChanged_ = true;
        changed_.notify_all();
    }

    void RequestFinished(const RequestOutcome& finished) override {
        std::lock_guard lock(mutex_);
        // Kept by request id, so Wait finds only its own request's end among any others told.
        finished_[finished.request] = finished;
        changed_.notify_all();
    }

  private:
    Figures TakeLatest() {
        std::lock_guard lock(mutex_);
        // Clearing the flag as the figures are read means a change arriving during the draw sets
        // it again and is drawn next turn.
        figuresChanged_ = false;
        return figures_;
    }

    CliSession& session_;
    const bool trackProgress_;
    std::mutex mutex_;
    std::condition_variable changed_;
    EntryId request_ = kNoEntry;  // known once the waiting begins; the end may come before
    std::map<EntryId, RequestOutcome> finished_;
    Figures figures_;
    bool figuresChanged_ = false;
};

struct Outcome {
    bool loggedIn = false;
    std::vector<std::string> failed;
    std::int64_t bytes = 0;
    int files = 0;
    int skipped = 0;
    // bytes can drop below zero after skipped sizes are taken off; Report prints it as at least 0.
    int leftOut = 0;
    std::vector<std::string> log;
};

// The worker has nothing left to do once it told the end; this only guards against waiting
// forever.
constexpr std::chrono::minutes kWorkerEndLimit{10};

// Waits for the request's end, with a progress line on a terminal, and reads what it did.
Outcome Follow(CliSession& session, RequestWatch& watch, const StartedRequest& started,
               bool showProgress, std::ostream& err) {
    auto begin = std::chrono::steady_clock::now();
    auto draw = [&](const Figures& f) {
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        // The carriage return redraws the same line on each update.
        err << "\r" << f.percent << "%  " << f.done << " of " << f.size << " bytes  "
            << Rate(static_cast<double>(f.done), seconds) << "   " << std::flush;
    };
    const RequestOutcome finished = watch.Wait(started.entry, draw, std::chrono::milliseconds(250));
    // Its thread ends right after; what it leaves behind is gone before the next request.
    started.worker->WaitFinished(kWorkerEndLimit);
    if (showProgress) {
        // Ends the redrawn progress line only when one was drawn.
        err << "\n";
    }
    Outcome outcome;
    // Any end except kLoginFailed counts as logged in.
    outcome.loggedIn = finished.end != RequestEnd::kLoginFailed;
    session.Ui().RunSync([&] {
        TransferQueue& q = session.Queue();
        const QueueEntry* request = q.Find(started.entry);
        // The request's progress is the total the queue counts as done, skipped files included.
        outcome.bytes = request != nullptr ? request->progress : 0;
        outcome.leftOut = request != nullptr ? request->leftOut : 0;
        std::vector<EntryId> pending = q.Children(started.entry);
        // Depth-first walk over every entry below the request, using pending as a stack.
        while (!pending.empty()) {
            EntryId id = pending.back();
            pending.pop_back();
            const QueueEntry* e = q.Find(id);
            if (e == nullptr) {
                continue;
            }
            if (e->state == EntryState::kFailed) {
                // A failed entry is named by its local path when it has one, else by its name.
                outcome.failed.push_back(e->localPath.empty() ? e->name : e->localPath);
            } else if (e->state == EntryState::kSkipped) {
                // Counted as done in the queue's totals, but nothing moved.
                ++outcome.skipped;
                // Example: progress 5000 with a skipped file of 2000 leaves 3000 bytes actually
                // moved.
                outcome.bytes = SaturatingAdd(outcome.bytes, -e->size);
            } else if (!e->isFolder && e->state == EntryState::kDone) {
                // Folders that end in Done are not counted as files.
                ++outcome.files;
            }
            const auto& below = q.Children(id);
            pending.insert(pending.end(), below.begin(), below.end());
        }
        outcome.log = q.LogLines(started.log);
    });
    return outcome;
}

int Report(const Outcome& outcome, double seconds, bool verbose, std::ostream& out,
           std::ostream& err) {
    if (verbose) {
        for (const auto& line : outcome.log) {
            err << line << "\n";
        }
    }
    if (!outcome.loggedIn) {
        // A failed login prints the last log line as the reason, or a fixed text when there is
        // none, and no summary.
        err << (outcome.log.empty() ? std::string("The transfer could not log in.")
                                    : outcome.log.back())
            << "\n";
        return 1;
    }
    // Example: "2 files, 3000 bytes, 1.50 seconds, 2.0 KiB/s", as 3000 / 1.5 is 2000 B/s.
    out << outcome.files << " files, " << std::max<std::int64_t>(0, outcome.bytes) << " bytes, "
        << std::fixed << std::setprecision(2) << seconds << " seconds, "
        << Rate(static_cast<double>(outcome.bytes), seconds);
    if (outcome.skipped > 0) {
        out << ", " << outcome.skipped << " skipped";
    }
    if (outcome.leftOut > 0) {
        out << ", " << outcome.leftOut << " left out";
    }
    out << "\n";
    for (const auto& item : outcome.failed) {
        err << "failed: " << item << "\n";
    }
    // Exit status 1 when any entry failed, even if the summary was printed.
    return outcome.failed.empty() ? 0 : 1;
}

TransferRoute RequestFrom(const ConnectionSettings& settings, const std::string& localFolder,
                          const std::string& remoteFolder) {
    return TransferRoute{settings, localFolder, remoteFolder};
}

int RunRequest(CliSession& session, bool upload, const std::vector<RowSnapshot>& rows,
               const TransferRoute& request, const CliOptions& o, bool interactive,
               std::ostream& out, std::ostream& err, std::ostream& progress) {
    session.SetOverwriteAnswer(OverwritePolicy(o, interactive, err));
    // Progress is drawn only when stderr is a terminal, though the line goes to the progress
    // stream.
    const bool showProgress = ::isatty(STDERR_FILENO) != 0;
    RequestWatch watch(session, showProgress);  // listening before the request can end
    auto begin = std::chrono::steady_clock::now();
    StartedRequest started;
    TransferOptions options;
    options.retries = o.retries;
    options.connections = o.parallel;  // get and put set it from the saved number when not given
    if (o.limitRate > 0) {
        options.limits = std::make_shared<SpeedLimits>();
        // One rate caps both directions.
        options.limits->download.Set(o.limitRate);
        options.limits->upload.Set(o.limitRate);
    }
    if (OnExistsMode(o, interactive) == "resume") {
        options.existing = ExistingFiles::kResume;
    }
    // Started on the user-interface thread, where the queue may be touched.
    session.Ui().RunSync([&] {
        started = upload ? StartUpload(session.Queue(), session.WindowTargets(),
                                       session.MainWindow(), rows, request, options)
                         : StartDownload(session.Queue(), session.WindowTargets(),
                                         session.MainWindow(), rows, request, options);
    });
    // No worker means the request never started; the error says why.
    if (!started.worker) {
        err << started.error << "\n";
        return 1;
    }
    // Adopted so the session's destructor stops it with its other workers.
    session.Adopt(started.worker);
    Outcome outcome = Follow(session, watch, started, showProgress, progress);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    return Report(outcome, seconds, o.verbose, out, err);
}

}  // namespace

int Get(CliSession& session, const CliOptions& o, bool interactive, std::ostream& out,
        std::ostream& err, std::ostream& progress) {
    // AskFolder fills RemoteFolder, the base for the typed paths.
    if (!session.Request(request::AskFolder{})) {
        err << session.FailureText() << "\n";
        return 1;
    }
    const std::string home = session.RemoteFolder();
    std::error_code ec;
    // On error ec is set and the path comes back empty, which the folder check below rejects.
    std::string localFolder = o.outputDir.empty() ? fs::current_path(ec).string()
                                                  : fs::absolute(o.outputDir, ec).string();
    if (!fs::is_directory(localFolder)) {
        err << "not a folder: " << localFolder << "\n";
        return 1;
    }
    // One request per remote folder, with the rows of that folder's listing selected.
    std::map<std::string, std::set<std::string>> byFolder;
    std::vector<std::string> order;
    int status = 0;
    for (const std::string& path : o.args) {
        const std::optional<std::string> serverPath = ServerNameOf(session, path, err);
        // A path the server's character set cannot write is reported and skipped; the others still
        // run, with status 1.
        if (!serverPath) {
            status = 1;
            continue;
        }
        RemoteItem item = SplitRemotePath(home, *serverPath);
        if (byFolder.find(item.folder) == byFolder.end()) {
            order.push_back(item.folder);
        }
        byFolder[item.folder].insert(item.name);
    }
    for (const auto& folder : order) {
        if (!session.ChangeFolderAndList(folder)) {
            // A failure text means the worker ended, so no later folder can be tried; otherwise
            // only this folder failed.
            if (!session.FailureText().empty()) {
                err << session.FailureText() << "\n";
                return 1;
            }
            auto changed = session.Outcome(Operation::kChangeDir);
            err << session.Shown(folder) << ": "
                << (changed && !changed->ok ? CliSession::Reason(*changed)
                                            : session.ReasonOf(Operation::kList, "(no reply)"))
                << "\n";
            status = 1;
            continue;
        }
        std::set<std::string> wanted = byFolder[folder];
        ListingSelection rows(wanted);
        session.ForEachEntry([&rows](const RemoteEntry& entry) { rows.Add(entry); });
        // Names still in wanted once the listing has gone through the selection are reported as
        // missing.
        for (const auto& missing : wanted) {
            err << session.Shown(RemoteChild(folder, missing))
                << ": not in the listing of its folder\n";
            status = 1;
        }
        if (!rows.AnySelected()) {
            continue;
        }
        TransferRoute request =
            RequestFrom(session.Settings(), localFolder, session.RemoteFolder());
        // The bitwise or keeps 1 once any folder failed.
        status |=
            RunRequest(session, false, rows.Rows(), request, o, interactive, out, err, progress);
    }
    return status;
}

int Put(CliSession& session, const CliOptions& o, bool interactive, std::ostream& out,
        std::ostream& err, std::ostream& progress) {
    if (!session.Request(request::AskFolder{})) {
        err << session.FailureText() << "\n";
        return 1;
    }
    const std::optional<std::string> remoteDir = ServerNameOf(session, o.remoteDir, err);
    if (!remoteDir) {
        return 1;
    }
    const std::string remoteFolder = JoinRemotePath(session.RemoteFolder(), *remoteDir);
    std::vector<RowSnapshot> rows;
    int status = 0;
    for (const auto& arg : o.args) {
        std::error_code ec;
        fs::path path = fs::absolute(arg, ec).lexically_normal();
        // A trailing slash leaves an empty file name: "photos/" becomes ".../photos/", and
        // parent_path gives ".../photos", named "photos".
        if (path.has_filename() == false) {
            path = path.parent_path();
        }
        struct stat info {};
        // stat follows symbolic links, so a link is sent as what it points to.
        if (::stat(path.c_str(), &info) != 0) {
            err << arg << ": no such file or folder\n";
            status = 1;
            continue;
        }
        RowSnapshot r;
        r.selected = true;
        r.name = path.filename().string();
        r.path = path.string();
        // A folder gets the size text "0"; a file gets its size in bytes.
        r.sizeText = std::to_string(S_ISDIR(info.st_mode) ? 0 : info.st_size);
        rows.push_back(std::move(r));
    }
    if (rows.empty()) {
        // Nothing to send gives exit 1; each missing path was already reported.
        return 1;
    }
    // The local folder is empty because each row carries its full path.
    TransferRoute request = RequestFrom(session.Settings(), "", remoteFolder);
    return status | RunRequest(session, true, rows, request, o, interactive, out, err, progress);
}

}  // namespace kovra::cli
