// The request's helping connections: files handed out by the walk, taken by whichever connection
// is free, and the folders they leave done once their last file ends.

#include "transfer/TransferWorker.h"

namespace kovra {

void TransferWorker::FolderWalked(EntryId folder) {
    if (crew_->FolderWalked(folder)) {
        FinishEntry(folder);
    }
}

void TransferWorker::Dispatch(const TransferItem& file, std::vector<EntryId> folders) {
    crew_->FilesOpened(folders);
    FileJob job{file, std::move(folders)};
    if (options_.connections <= 1) {
        RunJob(job);
        return;
    }
    // The walk runs ahead of the helpers by this many files; past that it moves one itself.
    constexpr std::size_t kWaitingFiles = 1000;
    if (crew_->Pending() >= kWaitingFiles) {
        if (std::optional<FileJob> first = crew_->TakeNow()) {
            RunJob(*first);
        }
    }
    crew_->Push(std::move(job));
    if (!abort_ && crew_->WantsHelper()) {
        StartHelper();
    }
}

void TransferWorker::RunJob(FileJob& job) {
    MarkRunning(job.item.entry);
    TransferFile(job.item);
    if (abort_) {
        SetState(job.item.entry, EntryState::kStopped, kStoppedReason);
    } else {
        FinishEntry(job.item.entry);
    }
    for (EntryId folder : crew_->FileEnded(job.folders)) {
        FinishEntry(folder);
    }
}

void TransferWorker::StartHelper() {
    std::shared_ptr<TransferWorker> helper = NewHelper();
    helper->crew_ = crew_;
    helper->helper_ = true;
    std::lock_guard lock(helpersMutex_);
    if (stopping_) {
        crew_->HelperRefused();
        return;  // the front end closes: no new connection
    }
    helpers_.push_back(helper);
    helper->Start();
}

void TransferWorker::HelpOut() {
    const bool loggedIn = Login();
    loggingIn_ = false;
    if (loggedIn && AbortCheck()) {
        CloseControl();
        crew_->HelperLoggedIn();
        crew_->HelperEnded();
        return;
    }
    if (!loggedIn) {
        CloseControl();
        const int left = crew_->HelperRefused();
        if (!abort_ && !stopping_) {
            Log("The server did not take another connection" +
                (loginFailure_.empty() ? std::string() : " (" + loginFailure_ + ")") +
                "; this request goes on with " + std::to_string(left) +
                (left == 1 ? " connection" : " connections"));
        }
        return;
    }
    crew_->HelperLoggedIn();
    while (std::optional<FileJob> job = crew_->Take()) {
        RunJob(*job);
        if (abort_) {
            break;
        }
    }
    CloseControl();
    crew_->HelperEnded();
}

void TransferWorker::FinishJobs() {
    crew_->Close();
    while (!AbortCheck()) {
        std::optional<FileJob> job = crew_->TakeNow();
        if (!job) {
            break;
        }
        RunJob(*job);
    }
    std::vector<std::shared_ptr<TransferWorker>> helpers;
    {
        std::lock_guard lock(helpersMutex_);
        helpers = helpers_;
    }
    constexpr std::chrono::milliseconds kLook{100};
    for (const auto& helper : helpers) {
        while (!helper->WaitFinished(kLook)) {
        }
    }
    AbortCheck();
    if (abort_) {
        // Folders whose files were cut short by the stop end with it.
        for (EntryId folder : crew_->BusyFolders()) {
            SetState(folder, EntryState::kStopped, kStoppedReason);
        }
    }
}

}  // namespace kovra
