#pragma once
// The logs tree TreeView3 on the "Logs" page: one node per request, labelled with its host, and
// every line its worker logged below it, in order. Log entries are never removed.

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

  private:
    void LineAppended(LogId log, qsizetype line);

    TransferQueue& queue_;
    bool attached_ = true;
    // The log entries in the order they were made, with the lines shown so far.
    struct Shown {
        LogId log;
        int lines;
    };
    std::vector<Shown> logs_;
};

}  // namespace kovra::desktop
