/*
 * Runs the command-line side of a connection: two registered windows receive worker reports on the
 * plain user-interface thread, while the command's thread posts requests to the connection worker
 * and blocks until it is idle. OnWindowReport records log lines, the login, the folder, listing
 * batches and operation outcomes under the mutex, and the command's thread reads them back through
 * the accessors. Each request first clears the failure and the outcomes, so Outcome and ReasonOf
 * see only what the last request produced. Connect must run before Request or ChangeFolderAndList,
 * which use the worker it creates.
 */
#include "CliSession.h"

#include <ostream>

#include "platform/PostToThread.h"

namespace kovra::cli {
namespace {

// The worker bounds each step by its own time-outs; this only guards against waiting forever.
constexpr std::chrono::hours kWorkerWaitLimit{24};
// Every worker stops within its own bounded steps (a data connect, an ABOR's reply) once asked.
constexpr std::chrono::seconds kShutdownWait{30};

}  // namespace

CliSession::CliSession(bool verbose, std::ostream& log) : verbose_(verbose), log_(log) {
    // window_ takes the connection worker's reports; main_ takes reports sent to MainWindow(), of
    // which only the overwrite question is acted on.
    window_ = windows_.Register([this](const WorkerReport& r) { OnWindowReport(r); });
    main_ = windows_.Register([this](const WorkerReport& r) { OnMainReport(r); });
}

CliSession::~CliSession() {
    // Workers first, then the windows they send to (a send to a window that is gone returns at
    // once, so none stays blocked), then the wait; the dispatcher goes only after that.
    workers_.RequestStopAll();
    windows_.Unregister(window_);
    windows_.Unregister(main_);
    // WaitAll gives up after 30 seconds; the destructor then only logs it and goes on.
    if (!workers_.WaitAll(kShutdownWait)) {
        log_ << "A worker did not end in time." << std::endl;
    }
}

void CliSession::Adopt(std::shared_ptr<StoppableWorker> worker) {
    workers_.Add(std::move(worker));
}

void CliSession::OnWindowReport(const WorkerReport& report) {
    std::lock_guard lock(mutex_);
    // Report kinds without their own lambda fall to the generic one and are ignored.
    std::visit(Overloaded{
                   [this](const report::LogLine& r) {
                       if (verbose_) {
                           log_ << r.text << std::endl;
                       }
                   },
                   [this](const report::LoggedIn&) { loggedIn_ = true; },
                   [this](const report::FolderChanged& r) {
                       remoteFolder_ = r.folder;
                       shownFolder_ = r.shown;
                   },
                   [this](const report::ListingStarted&) {
                       // A new listing starts empty, so batches and lines of the previous folder
                       // never mix with the new ones.
                       listing_.clear();
                       lines_.clear();
                   },
                   [this](const report::ListingLines& r) {
                       lines_.insert(lines_.end(), r.lines->begin(), r.lines->end());
                   },
                   [this](const report::Entries& r) { listing_.push_back(r.batch); },
                   [this](const report::OperationDone& r) { outcomes_.push_back(*r.outcome); },
                   [](const auto&) {},
               },
               report);
}

void CliSession::OnMainReport(const WorkerReport& report) {
    if (const auto* question = std::get_if<report::OverwriteQuestion>(&report)) {
        // Without a policy set, the answer is kNo, so the local file is kept.
        if (question->answer != nullptr) {
            *question->answer = overwriteAnswer_
                                    ? overwriteAnswer_(question->name, question->canResume)
                                    : OverwriteAnswer::kNo;
        }
    }
}

void CliSession::ResetForRequest() {
    std::lock_guard lock(mutex_);
    // Only the failure and outcomes are cleared; the folder, the listing and loggedIn_ carry over
    // from earlier requests.
    failure_.clear();
    outcomes_.clear();
}

bool CliSession::WaitForWorker() {
    if (!worker_->WaitUntilIdle(kWorkerWaitLimit)) {
        std::lock_guard lock(mutex_);
        failure_ = "The connection worker did not answer.";
        return false;
    }
    // Idle but no longer running means the connection ended while handling the request.
    if (!worker_->Running()) {
        std::lock_guard lock(mutex_);
        // The outcome that ended the connection says why; otherwise the server went away.
        for (const auto& outcome : outcomes_) {
            // Only the first failed outcome in order sets the text, since later ones find failure_
            // already filled.
            if (!outcome.ok && failure_.empty()) {
                failure_ = Reason(outcome);
            }
        }
        if (failure_.empty()) {
            failure_ = "Disconnected";
        }
        return false;
    }
    return true;
}

bool CliSession::Connect(const ConnectionSettings& settings) {
    settings_ = settings;
    names_ = NameCharset(settings.charset);
    ConnectionWorkerOptions options;
    // rawListing_ is read only here, so KeepRawListings after Connect has no effect.
    options.rawListing = rawListing_;
    worker_ = ConnectionWorker::Create(windows_, window_, settings_, options);
    workers_.Add(worker_);
    worker_->Start();
    // Cleared before the post, not after, so outcomes of the connect itself are not wiped.
    ResetForRequest();
    platform::PostToThread(worker_->Queue(), ConnectionRequest{request::Connect{}});
    const bool running = WaitForWorker();
    // Read before taking the lock: Outcome locks mutex_ itself, and std::mutex cannot be locked
    // twice by one thread.
    auto login = Outcome(Operation::kLogin);
    std::lock_guard lock(mutex_);
    // A rejected login gives its own reason, replacing the generic "Disconnected" that
    // WaitForWorker set.
    if (login && !login->ok) {
        failure_ = Reason(*login);
        return false;
    }
    if (!running) {
        return false;
    }
    if (!loggedIn_) {
        failure_ = "Login did not complete.";
        return false;
    }
    return true;
}

bool CliSession::Request(const ConnectionRequest& request) {
    ResetForRequest();
    platform::PostToThread(worker_->Queue(), request);
    return WaitForWorker();
}

bool CliSession::ChangeFolderAndList(const std::string& folder) {
    if (!Request(request::ChangeFolder{folder})) {
        return false;
    }
    auto changed = Outcome(Operation::kChangeDir);
    auto listed = Outcome(Operation::kList);
    // True only when both outcomes exist and are ok; a listing that never ran leaves listed empty
    // and gives false.
    return changed && changed->ok && listed && listed->ok;
}

std::string CliSession::FailureText() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

std::string CliSession::RemoteFolder() const {
    std::lock_guard lock(mutex_);
    return remoteFolder_;
}

std::string CliSession::ShownFolder() const {
    std::lock_guard lock(mutex_);
    return shownFolder_;
}

std::vector<std::string> CliSession::ListingLines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

void CliSession::ForEachEntry(const std::function<void(const RemoteEntry&)>& fn) const {
    std::lock_guard lock(mutex_);
    for (const auto& batch : listing_) {
        for (const RemoteEntry& entry : *batch) {
            fn(entry);
        }
    }
}

bool CliSession::HasEntries() const {
    std::lock_guard lock(mutex_);
    return !listing_.empty();
}

std::optional<OperationOutcome> CliSession::Outcome(Operation operation) const {
    std::lock_guard lock(mutex_);
    // Searched from the end, so the latest outcome of that operation in the request wins.
    for (auto it = outcomes_.rbegin(); it != outcomes_.rend(); ++it) {
        if (it->operation == operation) {
            return *it;
        }
    }
    return std::nullopt;
}

std::string CliSession::Reason(const OperationOutcome& outcome) {
    if (!outcome.error.empty()) {
        return outcome.error;
    }
    // Error text first, then the server's reply, then a placeholder when both are empty.
    return outcome.replyText.empty() ? "(no reply)" : outcome.replyText;
}

std::string CliSession::ReasonOf(Operation operation, const std::string& fallback) const {
    auto outcome = Outcome(operation);
    return outcome ? Reason(*outcome) : fallback;
}

std::optional<std::string> ServerNameOf(CliSession& session, const std::string& typed,
                                        std::ostream& err) {
    std::optional<std::string> name = session.ServerName(typed);
    if (!name) {
        err << NoFormText(typed, session.NameSet()) << "\n";
    }
    return name;
}

}  // namespace kovra::cli
