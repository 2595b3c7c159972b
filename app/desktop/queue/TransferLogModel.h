#pragma once
// The logs tree on the "Logs" page: one node per request, labelled with its host, and
// the lines its worker logged below it, in order. A node goes when its request is cleared from
// the queue, and a node keeps only the last lines its log keeps (TransferQueue::kMaxLogLines).

#include <QAbstractItemModel>
#include <vector>

#include "transfer/TransferQueue.h"

namespace kovra::desktop {

class QueueModel;

class TransferLogModel : public QAbstractItemModel {
    Q_OBJECT

  public:
    // Follows the queue through the queue model, which is its listener.
    TransferLogModel(TransferQueue& queue, QueueModel& queueModel, QObject* parent = nullptr);
    // The queue goes: nothing more is read from it.
    void Detach();
    // Takes in log entries made since the last look (the queue tells of lines, not of entries).
    void Sync();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

  private:
    void LineAppended(LogId log, qsizetype line);
    void LinesDropping(LogId log, qsizetype count);
    void LinesDropped(LogId log, qsizetype count);
    void LogRemoving(LogId log);
    void LogRemoved(LogId log);
    // The node's row; -1 when the log is not shown.
    int RowOf(LogId log) const;

    TransferQueue& queue_;
    bool attached_ = true;
    // The log entries in the order they were made, with the lines shown so far. A line's index
    // carries its log's id, which stays when the nodes above it go (a node's own index carries
    // 0).
    struct Shown {
        LogId log;
        int lines;
    };
    std::vector<Shown> logs_;
    int removing_ = -1;  // the node between LogRemoving and LogRemoved
};

}  // namespace kovra::desktop
