#include "PendingTransfers.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>

namespace kovra::desktop {
namespace {

// The bytes a download's partial file holds (a regular file, not through a link), at most size.
std::int64_t PartBytes(const std::string& local, std::int64_t size) {
    std::error_code error;
    const std::filesystem::path part = local + ".part";
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(part, error))) {
        return 0;
    }
    const std::uintmax_t bytes = std::filesystem::file_size(part, error);
    if (error) {
        return 0;
    }
    return std::min(static_cast<std::int64_t>(std::min<std::uintmax_t>(bytes, INT64_MAX)), size);
}

}  // namespace

void PendingTransfers::Keep(EntryId request, PendingRequest pending, bool stored) {
    if (request == kNoEntry) {
        return;
    }
    kept_[request] = std::move(pending);
    if (!stored) {
        MarkChanged();
    }
}

void PendingTransfers::Drop(EntryId request) {
    if (kept_.erase(request) > 0) {
        MarkChanged();
    }
}

const PendingRequest* PendingTransfers::Find(EntryId request) const {
    auto found = kept_.find(request);
    return found == kept_.end() ? nullptr : &found->second;
}

std::vector<EntryId> PendingTransfers::Entries() const {
    std::vector<EntryId> entries;
    entries.reserve(kept_.size());
    for (const auto& [id, pending] : kept_) {
        entries.push_back(id);
    }
    return entries;
}

std::vector<PendingRequest> PendingTransfers::Requests() const {
    std::vector<PendingRequest> requests;
    requests.reserve(kept_.size());
    for (const auto& [id, pending] : kept_) {
        requests.push_back(pending);
    }
    return requests;
}

std::chrono::milliseconds PendingTransfers::WaitBeforeWrite(SteadyTime now) const {
    if (!lastWrite_) {
        return std::chrono::milliseconds::zero();
    }
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(now - *lastWrite_);
    return std::clamp(kWriteInterval - since, std::chrono::milliseconds::zero(), kWriteInterval);
}

std::optional<std::vector<PendingRequest>> PendingTransfers::TakeWrite(SteadyTime now) {
    if (!changed_ || WaitBeforeWrite(now) > std::chrono::milliseconds::zero()) {
        return std::nullopt;
    }
    return TakeWriteNow(now);
}

std::vector<PendingRequest> PendingTransfers::TakeWriteNow(SteadyTime now) {
    changed_ = false;
    lastWrite_ = now;
    return Requests();
}

void PendingTransfers::MarkChanged() {
    changed_ = true;
    if (onChanged_) {
        onChanged_();
    }
}

// A request row that goes (cleared, discarded) takes its kept request with it. Read before the
// removal, while the rows are still there.
void PendingTransfers::BeginRemoveRows(EntryId parent, int first, int count) {
    if (parent == kNoEntry) {
        const std::vector<EntryId>& top = queue_.Children(kNoEntry);
        for (int row = first; row < first + count && row < static_cast<int>(top.size()); ++row) {
            if (row >= 0) {
                Drop(top[static_cast<std::size_t>(row)]);
            }
        }
    }
    ForwardingListener::BeginRemoveRows(parent, first, count);
}

// A kept request's new state is written too, so that the file is never older than what the
// queue shows of it by more than an interval.
void PendingTransfers::DataChanged(EntryId entry, QueueColumns columns) {
    ForwardingListener::DataChanged(entry, columns);
    if (columns.Has(QueueColumn::kName) && kept_.count(entry) > 0) {
        MarkChanged();
    }
}

// Done, failed, refused at login or stopped by the user: nothing is left to resume. Once the
// program closes, its workers end stopped or with files failed by the connections it shuts: only
// a request that got done then is dropped.
void PendingTransfers::RequestFinished(const RequestOutcome& finished) {
    ForwardingListener::RequestFinished(finished);
    if (!held_ || finished.end == RequestEnd::kDone) {
        Drop(finished.request);
    }
}

bool Interrupted(const TransferQueue& queue, EntryId entry) {
    const QueueEntry* e = queue.Find(entry);
    return e != nullptr && e->isRequest && e->state == EntryState::kInterrupted &&
           !queue.WorkerRunning(entry);
}

EntryId AddInterruptedRequest(TransferQueue& queue, const PendingRequest& pending) {
    const EntryId request =
        queue.AddRequest(pending.route.connection.host, pending.upload, nullptr);
    queue.SetState(request, EntryState::kInterrupted);
    for (const TransferItem& item : pending.items) {
        // Downloads keep their local paths below the request's local folder.
        const std::string local =
            pending.upload || pending.route.localFolder.empty()
                ? item.localPath
                : (std::filesystem::path(pending.route.localFolder) / item.localPath).string();
        const EntryId row = item.isFolder ? queue.AddFolder(request, item.name, local)
                                          : queue.AddFile(request, item.name, local, item.size);
        if (!item.isFolder) {
            queue.AddSize(row, item.size);
            if (!pending.upload) {
                const std::int64_t there = PartBytes(local, item.size);
                queue.SetProgress(row, item.size > 0 ? there * 100 / item.size : 0);
                queue.AddBytes(request, there);
            }
        }
        queue.SetState(row, EntryState::kInterrupted);
    }
    return request;
}

}  // namespace kovra::desktop
