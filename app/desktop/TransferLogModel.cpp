/*
 * A two-level tree model over the transfer queue's logs: each top row is one log entry, labelled
 * with its host, and its children are that entry's lines. Sync compares the queue's list of
 * entries and line counts with logs_, appends entries not shown yet and inserts whatever lines are
 * new. LineAppended handles the usual case of exactly one new line and falls back to Sync when the
 * numbers don't match. Internal ids encode the parent, so parent() can rebuild it without storing
 * it. Detach resets the model and stops every later read of the queue.
 */
#include "TransferLogModel.h"

#include <QTimer>
#include <algorithm>

#include "QueueModel.h"

namespace kovra::desktop {
namespace {

// Internal ids: 0 for a request's node, its row + 1 for its lines.
constexpr quintptr kTopLevel = 0;

}  // namespace

TransferLogModel::TransferLogModel(TransferQueue& queue, QueueModel& queueModel, QObject* parent)
    : QAbstractItemModel(parent), queue_(queue) {
    // The line number that logAppended carries lets LineAppended check that no line was skipped
    // before it inserts just one row.
    connect(&queueModel, &QueueModel::logAppended, this, &TransferLogModel::LineAppended);
    // A request's log entry is made beside its queue entry, just after it.
    connect(&queueModel, &QueueModel::requestAdded, this,
            [this] { QTimer::singleShot(0, this, &TransferLogModel::Sync); });
    // Picks up entries and lines the queue already held before the model was built.
    Sync();
}

void TransferLogModel::Detach() {
    // Resetting tells views to drop every index before logs_ is emptied, and attached_ false makes
    // Sync, LineAppended and data return early from then on.
    beginResetModel();
    attached_ = false;
    logs_.clear();
    endResetModel();
}

void TransferLogModel::Sync() {
    if (!attached_) {
        return;
    }
    // New entries are appended at the end in queue order, so rows already shown keep their
    // positions.
    const std::vector<LogId> all = queue_.Logs();  // in the order they were made
    for (LogId log : all) {
        // An entry already in logs_ is skipped, so calling Sync again adds nothing twice.
        const bool known =
            std::any_of(logs_.begin(), logs_.end(), [log](const Shown& s) { return s.log == log; });
        if (!known) {
            const int row = static_cast<int>(logs_.size());
            beginInsertRows({}, row, row);
            // Starts with no lines, and the loop below then inserts all the lines the entry
            // already has as its children.
            logs_.push_back({log, 0});
            endInsertRows();
        }
    }
    for (std::size_t row = 0; row < logs_.size(); ++row) {
        const int lines = static_cast<int>(queue_.LogLines(logs_[row].log).size());
        // Example: with 3 lines shown and 5 in the queue, rows 3 to 4 are inserted under that
        // entry's node and lines becomes 5.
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
    auto it =
        std::find_if(logs_.begin(), logs_.end(), [log](const Shown& s) { return s.log == log; });
    if (it == logs_.end() || it->lines != static_cast<int>(line)) {
        Sync();  // a log entry not seen yet, or lines missed
        return;
    }
    const int row = static_cast<int>(it - logs_.begin());
    beginInsertRows(index(row, 0), it->lines, it->lines);
    ++it->lines;
    endInsertRows();
}

int TransferLogModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) {
        return static_cast<int>(logs_.size());
    }
    // A parent row outside logs_ gets no children instead of reading past the vector.
    if (parent.internalId() == kTopLevel && parent.row() < static_cast<int>(logs_.size())) {
        return logs_[static_cast<std::size_t>(parent.row())].lines;
    }
    return 0;
}

int TransferLogModel::columnCount(const QModelIndex&) const {
    return 1;
}

QModelIndex TransferLogModel::index(int row, int column, const QModelIndex& parent) const {
    // The bound is the number of lines shown, not the queue's count, so lines the model hasn't
    // inserted yet have no index.
    if (row < 0 || column != 0 || row >= rowCount(parent)) {
        return {};
    }
    if (!parent.isValid()) {
        return createIndex(row, 0, kTopLevel);
    }
    return createIndex(row, 0, static_cast<quintptr>(parent.row()) + 1);
}

QModelIndex TransferLogModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == kTopLevel) {
        return {};
    }
    // Undoes the +1: id 6 gives parent row 5.
    return createIndex(static_cast<int>(child.internalId() - 1), 0, kTopLevel);
}

QVariant TransferLogModel::data(const QModelIndex& index, int role) const {
    if (!attached_ || !index.isValid() || role != Qt::DisplayRole) {
        return {};
    }
    if (index.internalId() == kTopLevel) {
        return QString::fromStdString(
            queue_.LogHost(logs_[static_cast<std::size_t>(index.row())].log));
    }
    const Shown& shown = logs_[static_cast<std::size_t>(index.internalId() - 1)];
    const auto& lines = queue_.LogLines(shown.log);
    const auto line = static_cast<std::size_t>(index.row());
    // A line that isn't in the queue's list gives an empty value rather than an out-of-range read.
    return line < lines.size() ? QString::fromStdString(lines[line]) : QVariant();
}

}  // namespace kovra::desktop
