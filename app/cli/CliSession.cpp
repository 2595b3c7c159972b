#include "CliSession.h"

#include <ostream>

namespace kovra::cli {
namespace {

// The worker bounds each step by its own time-outs; this only guards against waiting forever.
constexpr std::chrono::hours kWorkerWaitLimit{24};

}  // namespace

CliSession::CliSession(bool verbose, std::ostream& log) : verbose_(verbose), log_(log) {
    window_ = windows_.Register([this](const Message& m) { OnWindowMessage(m); });
    main_ = windows_.Register([this](const Message& m) { OnMainMessage(m); });
}

CliSession::~CliSession() {
    if (worker_) {
        worker_->RequestStop();
        worker_->WaitFinished(std::chrono::seconds(30));
    }
    windows_.Unregister(window_);
    windows_.Unregister(main_);
}

void CliSession::OnWindowMessage(const Message& m) {
    std::lock_guard lock(mutex_);
    switch (m.id) {
        case UM_LOG:
            if (verbose_) {
                log_ << m.text << std::endl;
            }
            if (m.value == kRed && failure_.empty()) {
                failure_ = m.text;
            }
            if (m.value == kBlue && !m.text.empty()) {
                lastReply_ = m.text;
                if (!exchanges_.empty() && exchanges_.back().reply.empty()) {
                    exchanges_.back().reply = m.text;
                }
            }
            if (m.value == kBlack) {
                exchanges_.push_back({m.text, {}});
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
            ++listingsStarted_;
            break;
        case UM_LIST_LINE:
            listing_.push_back(m.text);
            break;
        case UM_OPERATION_DONE:
            if (m.outcome && m.outcome->operation == Operation::kList) {
                listOutcome_ = *m.outcome;
            } else if (m.outcome && m.outcome->operation == Operation::kDelete) {
                deleteOutcome_ = *m.outcome;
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
    exchanges_.clear();
    listOutcome_.reset();
    deleteOutcome_.reset();
}

bool CliSession::WaitForWorker() {
    if (!worker_->WaitUntilIdle(kWorkerWaitLimit)) {
        std::lock_guard lock(mutex_);
        failure_ = "The connection worker did not answer.";
        return false;
    }
    std::lock_guard lock(mutex_);
    if (!failure_.empty()) {
        return false;
    }
    if (!worker_->Running()) {
        failure_ = "Disconnected";
        return false;
    }
    return true;
}

bool CliSession::Connect(std::shared_ptr<TConfig> settings) {
    settings_ = std::move(settings);
    worker_ = FTPHandler::Create(windows_, window_, main_, settings_);
    worker_->Start();
    ResetForRequest();
    PostToThread(worker_->Queue(), MakeMessage(UM_CONNECT));
    if (!WaitForWorker()) {
        return false;
    }
    std::lock_guard lock(mutex_);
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
    auto listed = ListOutcome();
    return listed && listed->ok;
}

std::string CliSession::FailureText() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

std::string CliSession::RemoteFolder() const {
    std::lock_guard lock(mutex_);
    return remoteFolder_;
}

std::string CliSession::LastReply() const {
    std::lock_guard lock(mutex_);
    return lastReply_;
}

std::vector<std::string> CliSession::ListingLines() const {
    std::lock_guard lock(mutex_);
    return listing_;
}

std::vector<CliSession::Exchange> CliSession::Exchanges() const {
    std::lock_guard lock(mutex_);
    return exchanges_;
}

std::optional<OperationOutcome> CliSession::ListOutcome() const {
    std::lock_guard lock(mutex_);
    return listOutcome_;
}

std::optional<OperationOutcome> CliSession::DeleteOutcome() const {
    std::lock_guard lock(mutex_);
    return deleteOutcome_;
}

int CliSession::ListingsStarted() const {
    std::lock_guard lock(mutex_);
    return listingsStarted_;
}

}  // namespace kovra::cli
