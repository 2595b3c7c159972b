#pragma once
// The transfer queue without widgets: every request since start-up with its folder and file
// entries, and every request's log lines. It belongs to the user-interface thread; workers change
// it only through functions run there (see TransferWorker). The queue view shows it and listens
// for changes.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "transfer/QueueRecords.h"

namespace kovra {

class TransferQueue {
  public:
    // Told about every change, for the view. Removed entries are told before they go.
    struct Listener {
        std::function<void(EntryId)> added;
        std::function<void(EntryId)> changed;
        std::function<void(EntryId)> removing;
        std::function<void(LogId, std::size_t line)> logAppended;
        std::function<void()> repaint;
    };
    void SetListener(Listener listener) { listener_ = std::move(listener); }

    // A request entry at the end of the top level, with the clock.
    EntryId AddRequest(const std::string& host, bool isUpload,
                       std::shared_ptr<TransferWorkerHandle> worker);
    LogId AddLog(const std::string& host);
    // A folder or file entry as the last child of parent, with the clock.
    EntryId AddFolder(EntryId parent, const std::string& name, const std::string& localPath);
    EntryId AddFile(EntryId parent, const std::string& name, const std::string& localPath,
                    std::int64_t size);
    // The worker of a request is known only once it was made; every entry of it shares it.
    void SetWorker(EntryId request, std::shared_ptr<TransferWorkerHandle> worker);

    void SetStateImage(EntryId id, int image);
    void SetProgress(EntryId id, std::int64_t progress);
    void SetFailed(EntryId id);
    // A file not transferred because the overwrite question said no.
    void SetSkipped(EntryId id);
    // Counts an item that a walk left out on purpose on the entry's request.
    void CountLeftOut(EntryId id);
    // Adds n to the Size of every folder above the entry, up to and including the request.
    void AddSize(EntryId id, std::int64_t n);
    // Adds n to the Progress of entry (a folder or the request) and every folder above it, up to
    // and including the request.
    void AddBytes(EntryId id, std::int64_t n);
    void AppendLog(LogId log, const std::string& text);
    void Repaint();

    // Reading.
    const QueueEntry* Find(EntryId id) const;
    const std::vector<EntryId>& Children(EntryId id) const;  // kNoEntry: the top level
    EntryId RequestOf(EntryId id) const;
    const std::vector<std::string>& LogLines(LogId log) const;
    std::string LogHost(LogId log) const;
    std::vector<LogId> Logs() const;
    // Percentage shown for the entry: a file's own Progress; for a folder or request, Progress
    // over Size (0 when Size is 0), capped at 100.
    int Percentage(EntryId id) const;
    bool WorkerRunning(EntryId id) const;

    // The queue's menu.
    struct MenuState {
        bool stopTransfer = false;
        bool stopAll = true;
        bool clear = false;
        bool clearAll = true;
    };
    MenuState MenuFor(std::optional<EntryId> selected) const;
    void StopTransfer(EntryId selected);
    void StopAll();
    void Clear(EntryId selected);
    void ClearAll();

  private:
    EntryId Add(EntryId parent, QueueEntry entry);
    void RemoveTree(EntryId id);
    QueueEntry* Get(EntryId id);

    EntryId next_ = 1;
    std::map<EntryId, QueueEntry> entries_;
    std::map<EntryId, std::vector<EntryId>> children_;  // kNoEntry holds the top level
    struct LogEntry {
        std::string host;
        std::vector<std::string> lines;
    };
    std::map<LogId, LogEntry> logs_;
    LogId nextLog_ = 1;
    Listener listener_;
};

}  // namespace kovra
