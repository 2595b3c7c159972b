/*
 * Holds the transfer queue as a tree of entries keyed by id, with a separate sibling list per
 * parent that fixes row order, plus one log per request. Inserting, removing and trimming are
 * wrapped in paired listener calls around the actual change, so an item model sees a consistent
 * before and after; data changes report only the columns they touch. A file keeps its own
 * percentage in Progress, while folders and requests sum the byte counts that AddSize, AddBytes
 * and AddSkippedBytes push up the parent chain. SetState keeps done and skipped file counts on
 * every ancestor, and clearing drops a subtree together with its request's log.
 */
#include "transfer/TransferQueue.h"

#include <algorithm>
#include <limits>

namespace kovra {
namespace {

// Returned by reference for an id with no child list, so a read never hands out a dangling
// reference and never creates a map slot.
const std::vector<EntryId> kNoChildren;
const std::vector<std::string> kNoLines;

}  // namespace

// Clamps instead of wrapping: with a at the int64 maximum and b of 1 the result stays at the
// maximum. An overflow with a negative b can only go downward, so it gives the minimum.
std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    }
    return sum;
}

// A child copies direction and worker from its parent, so every entry of a request shares them. A
// parent id that does not exist adds nothing and returns kNoEntry.
EntryId TransferQueue::Add(EntryId parent, QueueEntry entry) {
    if (parent != kNoEntry) {
        const QueueEntry* above = Find(parent);
        if (above == nullptr) {
            return kNoEntry;
        }
        entry.IsUpload = above->IsUpload;
        entry.Worker = above->Worker;
    }
    entry.Parent = parent;
    // next_ only grows, so an id is never reused after a removal.
    const EntryId id = next_++;
    // operator[] creates the list on first use. The row is the count before the push, so the new
    // entry is told as the last row: a third child becomes row 2.
    auto& siblings = children_[parent];
    const int row = static_cast<int>(siblings.size());
    if (listener_ != nullptr) {
        listener_->BeginInsertRows(parent, row, 1);
    }
    entries_.emplace(id, std::move(entry));
    siblings.push_back(id);
    if (listener_ != nullptr) {
        listener_->EndInsertRows(parent, row, 1);
    }
    return id;
}

// The worker is often null here, because the request id is needed to build the worker's target;
// SetWorker supplies the worker afterwards.
EntryId TransferQueue::AddRequest(const std::string& host, bool isUpload,
                                  std::shared_ptr<TransferWorkerHandle> worker) {
    QueueEntry e;
    e.Name = host;
    e.IsRequest = true;
    e.IsUpload = isUpload;
    e.Worker = std::move(worker);
    return Add(kNoEntry, std::move(e));
}

LogId TransferQueue::AddLog(const std::string& host) {
    // nextLog_ starts at 1, so 0 is never a log id; Remove relies on that for entries that have no
    // log.
    LogId id = nextLog_++;
    logs_[id].host = host;
    return id;
}

EntryId TransferQueue::AddFolder(EntryId parent, const std::string& name,
                                 const std::string& localPath) {
    QueueEntry e;
    e.Name = name;
    e.LocalPath = localPath;
    e.IsFolder = true;
    return Add(parent, std::move(e));
}

EntryId TransferQueue::AddFile(EntryId parent, const std::string& name,
                               const std::string& localPath, std::int64_t size) {
    QueueEntry e;
    e.Name = name;
    e.LocalPath = localPath;
    e.Size = size;
    return Add(parent, std::move(e));
}

// Depth-first over the request and everything below it, so entries added before the worker existed
// get it too. An unknown id sets nothing, and no listener call is made.
void TransferQueue::SetWorker(EntryId request, std::shared_ptr<TransferWorkerHandle> worker) {
    std::vector<EntryId> pending{request};
    while (!pending.empty()) {
        EntryId id = pending.back();
        pending.pop_back();
        if (QueueEntry* e = Get(id)) {
            e->Worker = worker;
            const auto& below = Children(id);
            pending.insert(pending.end(), below.begin(), below.end());
        }
    }
}

QueueEntry* TransferQueue::Get(EntryId id) {
    auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : &it->second;
}

const QueueEntry* TransferQueue::Find(EntryId id) const {
    auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : &it->second;
}

// The reference stays valid only until children_ changes, which is why ClearAll copies it.
const std::vector<EntryId>& TransferQueue::Children(EntryId id) const {
    auto it = children_.find(id);
    return it == children_.end() ? kNoChildren : it->second;
}

// Children are pushed in reverse so the first child is popped first, giving pre-order in row
// order. For R with children A (holding a1) and B, pending starts as [B, A] and found becomes A,
// a1, B. The id itself is not included.
std::vector<EntryId> TransferQueue::Descendants(EntryId id) const {
    std::vector<EntryId> found;
    std::vector<EntryId> pending(Children(id).rbegin(), Children(id).rend());
    while (!pending.empty()) {
        const EntryId next = pending.back();
        pending.pop_back();
        found.push_back(next);
        const auto& below = Children(next);
        pending.insert(pending.end(), below.rbegin(), below.rend());
    }
    return found;
}

// A linear search of the parent's list; returns -1 for an unknown id or one not listed under its
// parent.
int TransferQueue::Row(EntryId id) const {
    const QueueEntry* e = Find(id);
    if (e == nullptr) {
        return -1;
    }
    const auto& siblings = Children(e->Parent);
    auto it = std::find(siblings.begin(), siblings.end(), id);
    return it == siblings.end() ? -1 : static_cast<int>(it - siblings.begin());
}

// Climbs parent links to the top-level entry. If the id or any parent on the way is missing, it
// returns kNoEntry.
EntryId TransferQueue::RequestOf(EntryId id) const {
    const QueueEntry* e = Find(id);
    while (e != nullptr && e->Parent != kNoEntry) {
        id = e->Parent;
        e = Find(id);
    }
    return e == nullptr ? kNoEntry : id;
}

void TransferQueue::Changed(EntryId id, QueueColumns columns) {
    if (listener_ != nullptr) {
        listener_->DataChanged(id, columns);
    }
}

void TransferQueue::SetState(EntryId id, EntryState state, const std::string& reason) {
    QueueEntry* e = Get(id);
    // The same state and reason is a no-op, so repeated calls do not repaint the row.
    if (e == nullptr || (e->State == state && e->Reason == reason)) {
        return;
    }
    const EntryState before = e->State;
    e->State = state;
    e->Reason = reason;
    // Only a real state change of a file moves the counters, and only by the difference. Running
    // to Done adds 1 to FilesDone on every ancestor; Done to Failed takes it back. A change of
    // reason alone leaves the counters untouched.
    if (e->Kind() == QueueEntryKind::kFile && before != state) {
        const auto counted = [](EntryState s) {
            return std::pair<int, int>{s == EntryState::kDone ? 1 : 0,
                                       s == EntryState::kSkipped ? 1 : 0};
        };
        const auto [doneBefore, skippedBefore] = counted(before);
        const auto [doneNow, skippedNow] = counted(state);
        for (QueueEntry* above = Get(e->Parent); above != nullptr; above = Get(above->Parent)) {
            above->FilesDone += doneNow - doneBefore;
            above->FilesSkipped += skippedNow - skippedBefore;
        }
    }
    // The state is drawn in the name column, so that is the only column reported.
    Changed(id, {QueueColumn::kName});
}

void TransferQueue::SetProgress(EntryId id, std::int64_t progress) {
    // For a file this value is the percentage itself, which Percentage returns as is.
    if (QueueEntry* e = Get(id)) {
        e->Progress = progress;
        Changed(id, {QueueColumn::kProgress});
    }
}

void TransferQueue::CountLeftOut(EntryId id) {
    // Counted on the top-level request, whichever entry below it is given.
    const EntryId request = RequestOf(id);
    if (QueueEntry* e = Get(request)) {
        ++e->LeftOut;
        // No column shows the count; a view that tells of it does so by the request's name.
        Changed(request, {QueueColumn::kName});
    }
}

void TransferQueue::AddSize(EntryId id, std::int64_t n) {
    const QueueEntry* start = Find(id);
    if (start == nullptr) {
        return;
    }
    // Starts at the parent, not the entry, so a file's size goes to the folders above it and to
    // the request. The loop climbs while entries are folders, stops after the first non-folder
    // (the request), and also stops if a parent is missing.
    EntryId at = start->Parent;
    while (QueueEntry* e = Get(at)) {
        e->Size = SaturatingAdd(e->Size, n);
        // A folder's or request's percentage is over its size.
        Changed(at, {QueueColumn::kSize, QueueColumn::kProgress});
        if (!e->IsFolder) {
            break;  // the request entry is the last to count it
        }
        at = e->Parent;
    }
}

void TransferQueue::AddBytes(EntryId id, std::int64_t n) {
    // Unlike AddSize, this starts at the given entry itself. Callers therefore pass the folder or
    // request that holds a file, which keeps a file's own Progress a percentage.
    EntryId at = id;
    while (QueueEntry* e = Get(at)) {
        e->Progress = SaturatingAdd(e->Progress, n);
        Changed(at, {QueueColumn::kProgress});
        if (!e->IsFolder) {
            break;
        }
        at = e->Parent;
    }
}

void TransferQueue::AddSkippedBytes(EntryId id, std::int64_t n) {
    // SkippedBytes is raised along the same chain AddBytes walks. AddBytes then counts the same
    // bytes as progress, so a skipped file still fills its folders' bars.
    for (QueueEntry* e = Get(id); e != nullptr; e = e->IsFolder ? Get(e->Parent) : nullptr) {
        e->SkippedBytes = SaturatingAdd(e->SkippedBytes, n);
    }
    AddBytes(id, n);
}

void TransferQueue::SetLog(EntryId request, LogId log) {
    if (QueueEntry* e = Get(request)) {
        e->Log = log;
    }
}

void TransferQueue::AppendLog(LogId log, const std::string& text) {
    auto it = logs_.find(log);
    if (it == logs_.end()) {
        return;
    }
    auto& lines = it->second.lines;
    // At 20000 lines, 1000 go before the new one: the log drops to 19000 and the append brings it
    // to 19001. min covers a trim step larger than the log.
    if (lines.size() >= kMaxLogLines) {
        // In steps, so that a long request does not move its whole log at every line.
        const std::size_t drop = std::min(kLogTrim, lines.size());
        if (listener_ != nullptr) {
            listener_->BeginDropLogLines(log, drop);
        }
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(drop));
        if (listener_ != nullptr) {
            listener_->EndDropLogLines(log, drop);
        }
    }
    lines.push_back(text);
    if (listener_ != nullptr) {
        // The index is that of the line just added, taken after any trim.
        listener_->LogAppended(log, it->second.lines.size() - 1);
    }
}

void TransferQueue::ReportFinished(const RequestOutcome& finished) {
    if (listener_ != nullptr) {
        listener_->RequestFinished(finished);
    }
}

const std::vector<std::string>& TransferQueue::LogLines(LogId log) const {
    auto it = logs_.find(log);
    return it == logs_.end() ? kNoLines : it->second.lines;
}

std::string TransferQueue::LogHost(LogId log) const {
    auto it = logs_.find(log);
    return it == logs_.end() ? std::string() : it->second.host;
}

std::vector<LogId> TransferQueue::Logs() const {
    std::vector<LogId> ids;
    for (const auto& [id, log] : logs_) {
        ids.push_back(id);
    }
    return ids;
}

int TransferQueue::Percentage(EntryId id) const {
    const QueueEntry* e = Find(id);
    if (e == nullptr) {
        return 0;
    }
    std::int64_t percent = 0;
    // A file's Progress is already a percent. For a folder or request, Progress 50 over Size 200
    // gives 25; a Size of 0 or below leaves 0.
    if (!e->IsFolder && !e->IsRequest) {
        percent = e->Progress;
    } else if (e->Size > 0) {
        // Clamped before the conversion: listed sizes are the server's word and can be absurd.
        double ratio = static_cast<double>(e->Progress) / static_cast<double>(e->Size) * 100.0;
        // Converting a double outside int64's range is undefined, so the ratio is clamped while
        // still a double.
        percent = static_cast<std::int64_t>(std::clamp(ratio, 0.0, 100.0));
    }
    // The final clamp also bounds file percentages that fall outside 0..100.
    return static_cast<int>(std::clamp<std::int64_t>(percent, 0, 100));
}

bool TransferQueue::WorkerRunning(EntryId id) const {
    const QueueEntry* e = Find(id);
    return e != nullptr && e->Worker && e->Worker->Running();
}

// For a known selection, stop and clear exclude each other. With no selection or an unknown one,
// every field keeps its default, and stopAll and clearAll stay on in all cases.
TransferQueue::MenuState TransferQueue::MenuFor(std::optional<EntryId> selected) const {
    MenuState state;
    if (selected && Find(*selected) != nullptr) {
        bool running = WorkerRunning(*selected);
        state.stopTransfer = running;
        state.clear = !running;
    }
    return state;
}

// Entries share their request's worker, so stopping any entry asks the whole request to abort.
void TransferQueue::StopTransfer(EntryId selected) {
    const QueueEntry* e = Find(selected);
    if (e != nullptr && e->Worker && e->Worker->Running()) {
        e->Worker->RequestAbort();
    }
}

void TransferQueue::StopAll() {
    // StopTransfer changes no child list, so the live top-level list is iterated directly.
    for (EntryId id : Children(kNoEntry)) {
        StopTransfer(id);
    }
}

// A running worker blocks clearing. The check applies to any entry, not only to requests.
void TransferQueue::Clear(EntryId selected) {
    if (Find(selected) != nullptr && !WorkerRunning(selected)) {
        Remove(selected);
    }
}

void TransferQueue::ClearAll() {
    // Copied because each Remove erases from this very list during the loop.
    std::vector<EntryId> top = Children(kNoEntry);
    for (EntryId id : top) {
        Clear(id);
    }
}

void TransferQueue::Remove(EntryId id) {
    const QueueEntry* e = Find(id);
    // The row is taken before the sibling list changes, since both listener calls must name it.
    const int row = Row(id);
    if (e == nullptr || row < 0) {
        return;
    }
    const EntryId parent = e->Parent;
    if (listener_ != nullptr) {
        listener_->BeginRemoveRows(parent, row, 1);
    }
    // Read before Forget erases the entry e points to. The value 0 used for non-requests matches
    // no log, so RemoveLog does nothing for them.
    const LogId log = e->IsRequest ? e->Log : 0;
    auto& siblings = children_[parent];
    siblings.erase(siblings.begin() + row);
    Forget(id);
    if (listener_ != nullptr) {
        listener_->EndRemoveRows(parent, row, 1);
    }
    // Nothing of a cleared request stays behind: its log goes with it.
    RemoveLog(log);
}

void TransferQueue::RemoveLog(LogId log) {
    auto it = logs_.find(log);
    if (it == logs_.end()) {
        return;
    }
    if (listener_ != nullptr) {
        listener_->BeginRemoveLog(log);
    }
    logs_.erase(it);
    if (listener_ != nullptr) {
        listener_->EndRemoveLog(log);
    }
}

// Child lists are erased as they are expanded, so each entry is visited once. The parent's own
// sibling list is left to the caller; Remove has already erased the id from it.
void TransferQueue::Forget(EntryId id) {
    std::vector<EntryId> pending{id};
    while (!pending.empty()) {
        const EntryId next = pending.back();
        pending.pop_back();
        auto below = children_.find(next);
        if (below != children_.end()) {
            pending.insert(pending.end(), below->second.begin(), below->second.end());
            children_.erase(below);
        }
        entries_.erase(next);
    }
}

}  // namespace kovra
