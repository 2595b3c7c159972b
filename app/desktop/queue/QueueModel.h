#pragma once
// The queue view's rows: a thin item model over the engine's transfer queue, told of every change
// through the queue's listener. Requests hold their folders and files as the folders nest. Busy
// transfers change their entries many times a second, so changed cells are collected and told to
// the view at most every repaint interval; a request's state change is told at once. Each running
// request also gets a smoothed rate and time left, and a finished one its average rate, both of
// the bytes that moved (a skipped file's bytes count for the percentage only). A screen reader
// reads each entry's state in words as the name cell's description.

#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QHash>
#include <QPixmap>
#include <QTimer>
#include <map>
#include <optional>
#include <string>

#include "TransferRate.h"
#include "transfer/TransferQueue.h"

namespace kovra::desktop {

class QueueModel : public QAbstractItemModel, public TransferQueue::Listener {
    Q_OBJECT

  public:
    // The engine's five columns, and the rate after them.
    static constexpr int kRateColumn = static_cast<int>(kQueueColumnCount);
    static constexpr int kColumnCount = kRateColumn + 1;
    enum Role : int {
        kEntryIdRole = Qt::UserRole + 1,  // EntryId of the row
        kStateImageRole,                  // name column: image number of the state
        kNormalImageRole,                 // name column: image number of the entry, -1 for none
        kDirectionImageRole,              // direction column: image number of the arrow
        kPercentRole,                     // progress column: the percentage shown as text
        kBarPercentRole,                  // progress column: how far the bar reaches
    };

    // Becomes the queue's listener until Detach() or its end.
    explicit QueueModel(TransferQueue& queue, QObject* parent = nullptr);
    ~QueueModel() override;
    // The queue goes before the model: nothing more is read from it.
    void Detach();

    TransferQueue& Queue() { return queue_; }
    EntryId EntryOf(const QModelIndex& index) const;
    QModelIndex IndexOf(EntryId id, int column = 0) const;
    // The rate and time left of an entry's request, as the status bar shows them: empty before
    // the rate is known; a finished request shows its average and no time left.
    QString RateOf(EntryId id) const;
    QString TimeLeftOf(EntryId id) const;
    // All running requests together, for the status bar when no entry is selected: empty when
    // none runs or no rate is known yet.
    QString TotalRate() const;
    QString TotalTimeLeft() const;
    // Tells the view what changed since the last time, at once.
    void Flush();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // TransferQueue::Listener
    void BeginInsertRows(EntryId parent, int first, int count) override;
    void EndInsertRows(EntryId parent, int first, int count) override;
    void BeginRemoveRows(EntryId parent, int first, int count) override;
    void EndRemoveRows(EntryId parent, int first, int count) override;
    void DataChanged(EntryId entry, QueueColumns columns) override;
    void LogAppended(LogId log, std::size_t line) override;
    void BeginDropLogLines(LogId log, std::size_t count) override;
    void EndDropLogLines(LogId log, std::size_t count) override;
    void BeginRemoveLog(LogId log) override;
    void EndRemoveLog(LogId log) override;
    void RequestFinished(const RequestOutcome& finished) override;

    // The shortest time between two repaints of a busy transfer.
    static constexpr int kRepaintIntervalMs = 100;

  signals:
    void logAppended(quint64 log, qsizetype line);
    void logLinesDropping(quint64 log, qsizetype count);
    void logLinesDropped(quint64 log, qsizetype count);
    void logRemoving(quint64 log);
    void logRemoved(quint64 log);
    void requestAdded();
    // Pending changes were told to the view (rates may have moved).
    void flushed();

  private:
    struct Pending {
        int first = kColumnCount;
        int last = -1;
    };
    void Mark(EntryId id, int first, int last);
    void SampleRate(EntryId request);
    std::optional<QueueTotal> RunningTotal() const;
    // The rate column of a request: its outcome, rate and time left.
    QString RequestText(EntryId id) const;
    // The reason of the request's file that waits to be tried again ("Retrying (2 of 3)"), if any.
    std::string RetryingOf(EntryId request) const;
    // Keeps retrying_ up to date with a file's new state.
    void FollowRetrying(EntryId file, const QueueEntry& e);
    double Now() const { return static_cast<double>(clock_.nsecsElapsed()) / 1e9; }
    QPixmap NameImage(int state, int normal) const;

    TransferQueue& queue_;
    bool attached_ = true;
    std::map<EntryId, Pending> pending_;
    QTimer repaint_;
    QElapsedTimer clock_;
    std::map<EntryId, TransferRate> rates_;  // by request entry
    std::map<EntryId, EntryId> retrying_;    // request entry: its file waiting to be retried
    mutable QHash<int, QPixmap> nameImages_;
};

}  // namespace kovra::desktop
