/*
 * A two-level model for the log view: one top row per log, labelled with its host, and that log's
 * lines as its children. logs_ records only how many lines each node shows. The host and line
 * texts are read from the queue in data(). Changes arrive as QueueModel signals. Begin and end
 * signals are paired with beginRemoveRows and endRemoveRows, and removing_ holds the row between
 * them. The queue announces new lines but never new logs. So Sync compares the queue with logs_
 * and inserts whatever is missing. It runs at construction, one event-loop turn after
 * requestAdded, and whenever a line arrives out of step.
 */
#include "queue/TransferLogModel.h"

#include <QTimer>
#include <algorithm>

#include "queue/QueueModel.h"

namespace kovra::desktop {
namespace {

// Internal ids: 0 for a request's node, its log's id for its lines.
constexpr quintptr kTopLevel = 0;

}  // namespace

TransferLogModel::TransferLogModel(TransferQueue& queue, QueueModel& queueModel, QObject* parent)
    : QAbstractItemModel(parent), queue_(queue) {
    connect(&queueModel, &QueueModel::logAppended, this, &TransferLogModel::LineAppended);
    connect(&queueModel, &QueueModel::logLinesDropping, this, &TransferLogModel::LinesDropping);
    connect(&queueModel, &QueueModel::logLinesDropped, this, &TransferLogModel::LinesDropped);
    connect(&queueModel, &QueueModel::logRemoving, this, &TransferLogModel::LogRemoving);
    connect(&queueModel, &QueueModel::logRemoved, this, &TransferLogModel::LogRemoved);
    // A request's log entry is made beside its queue entry, just after it.
    connect(&queueModel, &QueueModel::requestAdded, this,
            [this] { QTimer::singleShot(0, this, &TransferLogModel::Sync); });
    // Picks up logs and lines already in the queue when the model is made.
    Sync();
}

void TransferLogModel::Detach() {
    // The reset drops every index the views hold; afterwards Sync, the signal handlers and data()
    // return early.
    beginResetModel();
    attached_ = false;
    logs_.clear();
    endResetModel();
}

int TransferLogModel::RowOf(LogId log) const {
    // Linear search over the nodes; -1 when the log has no node.
    auto it =
        std::find_if(logs_.begin(), logs_.end(), [log](const Shown& s) { return s.log == log; });
    return it == logs_.end() ? -1 : static_cast<int>(it - logs_.begin());
}

void TransferLogModel::Sync() {
    if (!attached_) {
        return;
    }
    const std::vector<LogId> all = queue_.Logs();  // in the order they were made
    for (LogId log : all) {
        // A log not yet shown is appended as an empty node; the second pass adds its lines.
        if (RowOf(log) < 0) {
            const int row = static_cast<int>(logs_.size());
            beginInsertRows({}, row, row);
            logs_.push_back({log, 0});
            endInsertRows();
        }
    }
    // Adds only lines beyond those shown: a node showing 3 whose log now has 5 gets rows 3 to 4.
    // Fewer lines are never removed here, only through LinesDropping and LinesDropped.
    for (std::size_t row = 0; row < logs_.size(); ++row) {
        const int lines = static_cast<int>(queue_.LogLines(logs_[row].log).size());
        if (lines > logs_[row].lines) {
            beginInsertRows(index(static_cast<int>(row), 0), logs_[row].lines, lines - 1);
            logs_[row].lines = lines;
            endInsertRows();
        }
    }
}

void TransferLogModel::LineAppended(LogId log, qsizetype line) {
    if (!attached_) {
        return;
    }
    const int row = RowOf(log);
    if (row < 0 || logs_[static_cast<std::size_t>(row)].lines != static_cast<int>(line)) {
        Sync();  // a log entry not seen yet, or lines missed
        return;
    }
    Shown& shown = logs_[static_cast<std::size_t>(row)];
    beginInsertRows(index(row, 0), shown.lines, shown.lines);
    ++shown.lines;
    endInsertRows();
}

void TransferLogModel::LinesDropping(LogId log, qsizetype count) {
    const int row = attached_ ? RowOf(log) : -1;
    if (row < 0) {
        return;
    }
    const int shown = logs_[static_cast<std::size_t>(row)].lines;
    // Lines go from the front, rows 0 to gone-1, capped at what the node shows: with 2 shown and 5
    // dropped, only 2 rows are removed.
    const int gone = std::min(shown, static_cast<int>(count));
    if (gone > 0) {
        beginRemoveRows(index(row, 0), 0, gone - 1);
    }
}

void TransferLogModel::LinesDropped(LogId log, qsizetype count) {
    const int row = attached_ ? RowOf(log) : -1;
    if (row < 0) {
        return;
    }
    Shown& shown = logs_[static_cast<std::size_t>(row)];
    // lines has not changed since LinesDropping, so gone comes out the same, and endRemoveRows
    // runs exactly when beginRemoveRows did.
    const int gone = std::min(shown.lines, static_cast<int>(count));
    if (gone > 0) {
        shown.lines -= gone;
        endRemoveRows();
    }
}

void TransferLogModel::LogRemoving(LogId log) {
    // -1 when the log has no node or the model is detached, and LogRemoved then does nothing.
    removing_ = attached_ ? RowOf(log) : -1;
    if (removing_ >= 0) {
        beginRemoveRows({}, removing_, removing_);
    }
}

void TransferLogModel::LogRemoved(LogId) {
    if (removing_ >= 0) {
        logs_.erase(logs_.begin() + removing_);
        removing_ = -1;
        endRemoveRows();
    }
}

int TransferLogModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) {
        return static_cast<int>(logs_.size());
    }
    // Only a node has children, as many as its shown lines; a line's index carries its log id, not
    // kTopLevel, so it gets 0.
    if (parent.internalId() == kTopLevel && parent.row() < static_cast<int>(logs_.size())) {
        return logs_[static_cast<std::size_t>(parent.row())].lines;
    }
    return 0;
}

int TransferLogModel::columnCount(const QModelIndex&) const {
    return 1;
}

QModelIndex TransferLogModel::index(int row, int column, const QModelIndex& parent) const {
    // Out-of-range rows and any column other than 0 give an invalid index, checked against
    // rowCount of the same parent.
    if (row < 0 || column != 0 || row >= rowCount(parent)) {
        return {};
    }
    if (!parent.isValid()) {
        return createIndex(row, 0, kTopLevel);
    }
    return createIndex(row, 0,
                       static_cast<quintptr>(logs_[static_cast<std::size_t>(parent.row())].log));
}

QModelIndex TransferLogModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == kTopLevel) {
        return {};
    }
    // A line's parent is found by looking up its log id, so an index whose log has gone gets no
    // parent.
    const int row = RowOf(static_cast<LogId>(child.internalId()));
    return row < 0 ? QModelIndex() : createIndex(row, 0, kTopLevel);
}

QVariant TransferLogModel::data(const QModelIndex& index, int role) const {
    if (!attached_ || !index.isValid() || role != Qt::DisplayRole) {
        return {};
    }
    if (index.internalId() == kTopLevel) {
        if (index.row() >= static_cast<int>(logs_.size())) {
            return {};
        }
        return QString::fromStdString(
            queue_.LogHost(logs_[static_cast<std::size_t>(index.row())].log));
    }
    // Reads the line live from the queue; a row past the queue's current lines gives an empty
    // value.
    const auto& lines = queue_.LogLines(static_cast<LogId>(index.internalId()));
    const auto line = static_cast<std::size_t>(index.row());
    return line < lines.size() ? QString::fromStdString(lines[line]) : QVariant();
}

// The header is hidden, but a screen reader still reads its name.
QVariant TransferLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && section == 0 &&
        (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)) {
        return QStringLiteral("Transfer Log");
    }
    return {};
}

}  // namespace kovra::desktop
