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

// A folder entry comes once the folder was made (or found there already).
void TransferFollower::EndInsertRows(EntryId parent, int first, int count) {
    ForwardingListener::EndInsertRows(parent, first, count);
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

// A file or folder that is through changed what its folder holds, whether it went whole or not.
void TransferFollower::DataChanged(EntryId entry, QueueColumns columns) {
    ForwardingListener::DataChanged(entry, columns);
    if (!columns.Has(QueueColumn::kName) || followed_.empty()) {
        return;  // states show in the name column; progress alone writes nothing new to see
    }
    const QueueEntry* e = queue_.Find(entry);
    if (e != nullptr && !e->isRequest && Finished(e->state)) {
        Wrote(entry);
    }
}

void TransferFollower::RequestFinished(const RequestOutcome& finished) {
    ForwardingListener::RequestFinished(finished);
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
