#include "TransferFollower.h"

namespace kovra::desktop {
namespace {

bool Finished(EntryState state) {
    switch (state) {
        case EntryState::kWaiting:
        case EntryState::kConnecting:
        case EntryState::kRunning:
            return false;
        default:
            return true;
    }
}

}  // namespace

void TransferFollower::Follow(EntryId request, RequestPlace place) {
    followed_[request] = Followed{std::move(place)};
}

std::vector<WrittenFolders> TransferFollower::Take(bool running) {
    std::vector<WrittenFolders> taken;
    for (auto it = followed_.begin(); it != followed_.end();) {
        Followed& followed = it->second;
        if (followed.wrote && (followed.ended || running)) {
            taken.push_back(FoldersWritten(queue_, it->first, followed.place));
            followed.wrote = false;
        }
        it = followed.ended ? followed_.erase(it) : std::next(it);
    }
    return taken;
}

void TransferFollower::Wrote(EntryId entry) {
    const auto it = followed_.find(queue_.RequestOf(entry));
    if (it != followed_.end()) {
        it->second.wrote = true;
    }
}

void TransferFollower::BeginInsertRows(EntryId parent, int first, int count) {
    if (next_ != nullptr) {
        next_->BeginInsertRows(parent, first, count);
    }
}

// A folder entry comes once the folder was made (or found there already).
void TransferFollower::EndInsertRows(EntryId parent, int first, int count) {
    if (next_ != nullptr) {
        next_->EndInsertRows(parent, first, count);
    }
    if (parent == kNoEntry) {
        return;  // a request of its own: nothing written yet
    }
    const std::vector<EntryId>& children = queue_.Children(parent);
    for (int i = first; i < first + count && i < static_cast<int>(children.size()); ++i) {
        const QueueEntry* entry = queue_.Find(children[static_cast<std::size_t>(i)]);
        if (entry != nullptr && entry->isFolder) {
            Wrote(parent);
            return;
        }
    }
}

void TransferFollower::BeginRemoveRows(EntryId parent, int first, int count) {
    if (next_ != nullptr) {
        next_->BeginRemoveRows(parent, first, count);
    }
}

void TransferFollower::EndRemoveRows(EntryId parent, int first, int count) {
    if (next_ != nullptr) {
        next_->EndRemoveRows(parent, first, count);
    }
}

// A file or folder that is through changed what its folder holds, whether it went whole or not.
void TransferFollower::DataChanged(EntryId entry, QueueColumns columns) {
    if (next_ != nullptr) {
        next_->DataChanged(entry, columns);
    }
    if (!columns.Has(QueueColumn::kName) || followed_.empty()) {
        return;  // states show in the name column; progress alone writes nothing new to see
    }
    const QueueEntry* e = queue_.Find(entry);
    if (e != nullptr && !e->isRequest && Finished(e->state)) {
        Wrote(entry);
    }
}

void TransferFollower::LogAppended(LogId log, std::size_t line) {
    if (next_ != nullptr) {
        next_->LogAppended(log, line);
    }
}

void TransferFollower::BeginDropLogLines(LogId log, std::size_t count) {
    if (next_ != nullptr) {
        next_->BeginDropLogLines(log, count);
    }
}

void TransferFollower::EndDropLogLines(LogId log, std::size_t count) {
    if (next_ != nullptr) {
        next_->EndDropLogLines(log, count);
    }
}

void TransferFollower::BeginRemoveLog(LogId log) {
    if (next_ != nullptr) {
        next_->BeginRemoveLog(log);
    }
}

void TransferFollower::EndRemoveLog(LogId log) {
    if (next_ != nullptr) {
        next_->EndRemoveLog(log);
    }
}

void TransferFollower::RequestFinished(const RequestOutcome& finished) {
    if (next_ != nullptr) {
        next_->RequestFinished(finished);
    }
    const auto it = followed_.find(finished.request);
    if (it == followed_.end()) {
        return;
    }
    it->second.ended = true;
    if (onEnded_) {
        onEnded_();
    }
}

}  // namespace kovra::desktop
