/*
 * Coordinates one request's connections around one mutex. The walking connection pushes file jobs,
 * helpers block in Take, and the helper counts in WantsHelper decide whether another connection is
 * worth starting. A per-folder count of files still out, together with the set of walked folders,
 * reports a folder done either from FolderWalked or from the FileEnded of its last file.
 */
#include "transfer/RequestCrew.h"

#include <algorithm>

namespace kovra {

void StopSignal::Raise() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so that a WaitFor between its check and its wait cannot miss the
        // notify.
        raised_ = true;
    }
    raisedChanged_.notify_all();
}

bool StopSignal::WaitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return raisedChanged_.wait_for(lock, timeout, [this] { return raised_.load(); });
}

// With one connection or none there are no helpers, and the walking connection works alone.
RequestCrew::RequestCrew(int connections) : helpersAllowed_(std::max(0, connections - 1)) {}

void RequestCrew::Push(FileJob job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    jobsChanged_.notify_one();
}

std::size_t RequestCrew::Pending() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

std::optional<FileJob> RequestCrew::TakeNow() {
    std::lock_guard lock(mutex_);
    if (jobs_.empty()) {
        return std::nullopt;
    }
    FileJob job = std::move(jobs_.front());
    jobs_.pop_front();
    return job;
}

std::optional<FileJob> RequestCrew::Take() {
    // The stop has a wait of its own: it is looked at between short waits here.
    constexpr std::chrono::milliseconds kStopLook{100};
    std::unique_lock lock(mutex_);
    ++helpersIdle_;
    // Raise wakes only WaitFor and not jobsChanged_, so the stop is seen here at the next 100 ms
    // timeout.
    while (jobs_.empty() && !closed_ && !stop_.Raised()) {
        jobsChanged_.wait_for(lock, kStopLook);
    }
    --helpersIdle_;
    if (jobs_.empty() || stop_.Raised()) {
        return std::nullopt;
    }
    FileJob job = std::move(jobs_.front());
    jobs_.pop_front();
    return job;
}

void RequestCrew::Close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    jobsChanged_.notify_all();
}

bool RequestCrew::WantsHelper() {
    std::lock_guard lock(mutex_);
    // A helper that is still logging in will take a file soon: it counts as idle.
    const int idle = helpersIdle_ + helpersLoggingIn_;
    if (helpersStarted_ >= helpersAllowed_ || stop_.Raised() ||
        static_cast<int>(jobs_.size()) <= idle + 1) {
        return false;
    }
    ++helpersStarted_;
    ++helpersLoggingIn_;
    return true;
}

int RequestCrew::HelperRefused() {
    std::lock_guard lock(mutex_);
    --helpersStarted_;
    --helpersLoggingIn_;
    // With 3 allowed and 2 started, a refusal leaves 1 helper allowed, and the call returns 2
    // connections.
    helpersAllowed_ = helpersStarted_;
    return helpersAllowed_ + 1;
}

void RequestCrew::HelperLoggedIn() {
    std::lock_guard lock(mutex_);
    --helpersLoggingIn_;
}

void RequestCrew::HelperEnded() {
    std::lock_guard lock(mutex_);
    --helpersStarted_;
}

void RequestCrew::FilesOpened(const std::vector<EntryId>& folders) {
    std::lock_guard lock(mutex_);
    for (EntryId folder : folders) {
        ++filesOut_[folder];
    }
}

std::vector<EntryId> RequestCrew::FileEnded(const std::vector<EntryId>& folders) {
    std::vector<EntryId> done;
    std::lock_guard lock(mutex_);
    for (EntryId folder : folders) {
        auto it = filesOut_.find(folder);
        if (it == filesOut_.end()) {
            continue;
        }
        if (--it->second == 0) {
            filesOut_.erase(it);
            // A folder not yet walked is reported later by FolderWalked, since its count is gone.
            if (walked_.count(folder) != 0 && !stop_.Raised()) {
                done.push_back(folder);
            }
        }
    }
    // The innermost folder first, as a walk would finish them.
    std::reverse(done.begin(), done.end());
    return done;
}

bool RequestCrew::FolderWalked(EntryId folder) {
    std::lock_guard lock(mutex_);
    walked_.insert(folder);
    return filesOut_.count(folder) == 0;
}

std::vector<EntryId> RequestCrew::BusyFolders() const {
    std::lock_guard lock(mutex_);
    std::vector<EntryId> busy;
    for (const auto& [folder, count] : filesOut_) {
        busy.push_back(folder);
    }
    return busy;
}

}  // namespace kovra
