#include "CliSession.h"

#include <ostream>

namespace kovra::cli {
namespace {

// The worker bounds each step by its own time-outs; this only guards against waiting forever.
constexpr std::chrono::hours kWorkerWaitLimit{24};
// Every worker stops within its own bounded steps (a data connect, an ABOR's reply) once asked.
constexpr std::chrono::seconds kShutdownWait{30};

}  // namespace

CliSession::CliSession(bool verbose, std::ostream& log) : verbose_(verbose), log_(log) {
    window_ = windows_.Register([this](const Message& m) { OnWindowMessage(m); });
    main_ = windows_.Register([this](const Message& m) { OnMainMessage(m); });
}

CliSession::~CliSession() {
    // Workers first, then the windows they send to (a send to a window that is gone returns at
    // once, so none stays blocked), then the wait; the dispatcher goes only after that.
    workers_.RequestStopAll();
    windows_.Unregister(window_);
    windows_.Unregister(main_);
    if (!workers_.WaitAll(kShutdownWait)) {
        log_ << "A worker did not end in time." << std::endl;
    }
}

void CliSession::Adopt(std::shared_ptr<StoppableWorker> worker) {
    workers_.Add(std::move(worker));
}

void CliSession::OnWindowMessage(const Message& m) {
    std::lock_guard lock(mutex_);
    switch (m.id) {
        case UM_LOG:
            if (verbose_) {
                log_ << m.text << std::endl;
            }
            break;
        case UM_LOGGED_IN:
            loggedIn_ = true;
            break;
        case UM_REMOTE_DIR:
            remoteFolder_ = m.text;
            settings_->SetRemoteFolder(m.text);
            break;
        case UM_LIST_START:
            listing_.clear();
            break;
        case UM_LIST_LINES:
            if (m.lines) {
                listing_.insert(listing_.end(), m.lines->begin(), m.lines->end());
            }
            break;
        case UM_OPERATION_DONE:
            if (m.outcome) {
                outcomes_.push_back(*m.outcome);
            }
            break;
        default:
            break;
    }
}

void CliSession::OnMainMessage(const Message& m) {
    if (m.id == UM_ASK_OVERWRITE && m.answer != nullptr) {
        *m.answer = overwriteAnswer_ ? overwriteAnswer_(m.text) : 2;
    }
}

void CliSession::ResetForRequest() {
    std::lock_guard lock(mutex_);
    failure_.clear();
    outcomes_.clear();
}

bool CliSession::WaitForWorker() {
    if (!worker_->WaitUntilIdle(kWorkerWaitLimit)) {
        std::lock_guard lock(mutex_);
        failure_ = "The connection worker did not answer.";
        return false;
    }
    if (!worker_->Running()) {
        std::lock_guard lock(mutex_);
        // The outcome that ended the connection says why; otherwise the server went away.
        for (const auto& outcome : outcomes_) {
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

bool CliSession::Connect(std::shared_ptr<TConfig> settings) {
    settings_ = std::move(settings);
    worker_ = ConnectionWorker::Create(windows_, window_, main_, settings_);
    workers_.Add(worker_);
    worker_->Start();
    ResetForRequest();
    PostToThread(worker_->Queue(), MakeMessage(UM_CONNECT));
    const bool running = WaitForWorker();
    auto login = Outcome(Operation::kLogin);
    std::lock_guard lock(mutex_);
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

bool CliSession::Request(Message message) {
    ResetForRequest();
    PostToThread(worker_->Queue(), std::move(message));
    return WaitForWorker();
}

bool CliSession::ChangeFolderAndList(const std::string& folder) {
    if (!Request(MakeMessage(UM_CHANGE_DIR, folder))) {
        return false;
    }
    auto changed = Outcome(Operation::kChangeDir);
    auto listed = Outcome(Operation::kList);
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

std::vector<std::string> CliSession::ListingLines() const {
    std::lock_guard lock(mutex_);
    return listing_;
}

std::optional<OperationOutcome> CliSession::Outcome(Operation operation) const {
    std::lock_guard lock(mutex_);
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
    return outcome.replyText.empty() ? "(no reply)" : outcome.replyText;
}

std::string CliSession::ReasonOf(Operation operation, const std::string& fallback) const {
    auto outcome = Outcome(operation);
    return outcome ? Reason(*outcome) : fallback;
}

}  // namespace kovra::cli
