#pragma once
// The transfer queue without widgets: every request since start-up with its folder and file
// entries, and every request's log lines. It belongs to the user-interface thread; workers change
// it only through functions run there (see TransferWorker). The queue view shows it and listens
// for changes.

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "transfer/QueueRecords.h"

namespace kovra {

// The queue view's columns.
enum class QueueColumn : unsigned {
    kName = 0,       // name, state image and normal image
    kSize = 1,       // size text
    kProgress = 2,   // progress bar and percentage
    kLocalPath = 3,  // local path
    kDirection = 4,  // direction image
};
inline constexpr unsigned kQueueColumnCount = 5;

// Which columns of an entry changed.
class QueueColumns {
  public:
    constexpr QueueColumns() = default;
    constexpr QueueColumns(std::initializer_list<QueueColumn> columns) {
        for (QueueColumn c : columns) {
            bits_ |= Bit(c);
        }
    }
    constexpr bool Has(QueueColumn c) const { return (bits_ & Bit(c)) != 0; }
    constexpr bool Empty() const { return bits_ == 0; }
    // The leftmost and rightmost column that changed, for a model that tells a range; only when
    // not Empty().
    constexpr QueueColumn First() const {
        unsigned c = 0;
        while (!Has(static_cast<QueueColumn>(c))) {
            ++c;
        }
        return static_cast<QueueColumn>(c);
    }
    constexpr QueueColumn Last() const {
        unsigned c = kQueueColumnCount - 1;
        while (!Has(static_cast<QueueColumn>(c))) {
            --c;
        }
        return static_cast<QueueColumn>(c);
    }
    constexpr bool operator==(const QueueColumns&) const = default;

  private:
    static constexpr unsigned Bit(QueueColumn c) { return 1u << static_cast<unsigned>(c); }
    unsigned bits_ = 0;
};

class TransferQueue {
  public:
    // A request's log keeps its last lines only, as a connection's log does.
    static constexpr std::size_t kMaxLogLines = 20000;
    static constexpr std::size_t kLogTrim = 1000;

    // Told about every change, on the user-interface thread, in the order an item model needs:
    // rows are positions in Children(parent); a begin comes while the queue still looks as
    // before, its end once the change is in place. Removing an entry removes its subtree with it,
    // told as the removal of that one row. Not owned; it must be unset before it goes.
    class Listener {
      public:
        virtual ~Listener() = default;
        virtual void BeginInsertRows(EntryId /*parent*/, int /*first*/, int /*count*/) {}
        virtual void EndInsertRows(EntryId /*parent*/, int /*first*/, int /*count*/) {}
        virtual void BeginRemoveRows(EntryId /*parent*/, int /*first*/, int /*count*/) {}
        virtual void EndRemoveRows(EntryId /*parent*/, int /*first*/, int /*count*/) {}
        virtual void DataChanged(EntryId /*entry*/, QueueColumns /*columns*/) {}
        virtual void LogAppended(LogId /*log*/, std::size_t /*line*/) {}
        // The oldest count lines of the log are about to go, and have gone.
        virtual void BeginDropLogLines(LogId /*log*/, std::size_t /*count*/) {}
        virtual void EndDropLogLines(LogId /*log*/, std::size_t /*count*/) {}
        // The log goes with its request, and has gone.
        virtual void BeginRemoveLog(LogId /*log*/) {}
        virtual void EndRemoveLog(LogId /*log*/) {}
        virtual void RequestFinished(const RequestOutcome& /*finished*/) {}
    };
    void SetListener(Listener* listener) { listener_ = listener; }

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

    // A new state, with the reason for a failed or stopped one.
    void SetState(EntryId id, EntryState state, const std::string& reason = {});
    void SetProgress(EntryId id, std::int64_t progress);
    // Counts an item that a walk left out on purpose on the entry's request.
    void CountLeftOut(EntryId id);
    // Adds n to the Size of every folder above the entry, up to and including the request.
    void AddSize(EntryId id, std::int64_t n);
    // Adds n to the Progress of entry (a folder or the request) and every folder above it, up to
    // and including the request.
    void AddBytes(EntryId id, std::int64_t n);
    // AddBytes for a skipped file's size: counted as done and as skipped.
    void AddSkippedBytes(EntryId id, std::int64_t n);
    // Ties the log to its request: it goes when the request is cleared.
    void SetLog(EntryId request, LogId log);
    // A line at the end of the log; past kMaxLogLines the oldest lines go, kLogTrim at a time.
    void AppendLog(LogId log, const std::string& text);
    // The request's worker is through: tells the listener.
    void ReportFinished(const RequestOutcome& finished);

    // Reading.
    const QueueEntry* Find(EntryId id) const;
    const std::vector<EntryId>& Children(EntryId id) const;  // kNoEntry: the top level
    EntryId RequestOf(EntryId id) const;
    // Every entry below id, parents before their children, in the order of the rows.
    std::vector<EntryId> Descendants(EntryId id) const;
    // The entry's position in Children(its parent).
    int Row(EntryId id) const;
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
    // Removes the entry and everything below it, told as the removal of its row.
    void Remove(EntryId id);
    // Drops the entry and everything below it without telling anyone.
    void Forget(EntryId id);
    QueueEntry* Get(EntryId id);
    void Changed(EntryId id, QueueColumns columns);

    EntryId next_ = 1;
    std::map<EntryId, QueueEntry> entries_;
    std::map<EntryId, std::vector<EntryId>> children_;  // kNoEntry holds the top level
    // Drops the request's log, told to the listener.
    void RemoveLog(LogId log);

    struct LogEntry {
        std::string host;
        std::vector<std::string> lines;
    };
    std::map<LogId, LogEntry> logs_;
    LogId nextLog_ = 1;
    Listener* listener_ = nullptr;
};

}  // namespace kovra
