/*
 * Shows the TransferQueue as a Qt tree model and acts as the queue's listener: the queue calls the
 * row, DataChanged, log and RequestFinished methods, and the model turns them into Qt's signals.
 * Each index carries its entry's id, and the queue is asked again on every call, so the only
 * things kept here are the pair images, the per-request rate samples, the retrying file of each
 * request and the pending changes. Changed cells collect in pending_ and go out together in Flush,
 * either when the single-shot repaint timer fires or at once when a request's state changes. After
 * Detach, every query answers as if the queue were empty.
 */
#include "queue/QueueModel.h"

#include <QPainter>

#include "QueueImages.h"
#include "QueueTexts.h"
#include "common/SizeText.h"
#include "frame/FrameImages.h"

namespace kovra::desktop {
namespace {

constexpr int kImageSize = 16;
constexpr int kImageGap = 2;

// These are the states in which a request moves no more bytes; SampleRate finishes a request's
// rate when the request reaches any of them.
bool Ended(EntryState state) {
    return state == EntryState::kDone || state == EntryState::kFailed ||
           state == EntryState::kStopped || state == EntryState::kNotConnected ||
           state == EntryState::kSkipped || state == EntryState::kInterrupted;
}

// The bytes that moved below a request, and all it has to move: skipped files' bytes count for
// its percentage but not for its rate.
std::int64_t Moved(const QueueEntry& e) {
    // Example: progress 700 with 200 bytes skipped gives 500 moved; a size of 1000 gives 800 to
    // move, so 300 are still left.
    return e.progress - e.skippedBytes;
}
std::int64_t ToMove(const QueueEntry& e) {
    return e.size - e.skippedBytes;
}

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

QueueModel::QueueModel(TransferQueue& queue, QObject* parent)
    : QAbstractItemModel(parent), queue_(queue) {
    clock_.start();
    // Because DataChanged only starts the timer when it is idle, every change made within
    // kRepaintIntervalMs goes out in the same Flush.
    repaint_.setSingleShot(true);
    repaint_.setInterval(kRepaintIntervalMs);
    connect(&repaint_, &QTimer::timeout, this, &QueueModel::Flush);
    // From here on the queue reports its changes to this model, until Detach clears the listener.
    queue_.SetListener(this);
}

QueueModel::~QueueModel() {
    Detach();
}

void QueueModel::Detach() {
    if (!attached_) {
        return;
    }
    // The reset wraps the detach so that views drop every index before attached_ turns false. The
    // pending marks are cleared and the timer stopped so that no later Flush signals rows that are
    // no longer there.
    beginResetModel();
    queue_.SetListener(nullptr);
    attached_ = false;
    pending_.clear();
    repaint_.stop();
    endResetModel();
}

EntryId QueueModel::EntryOf(const QModelIndex& index) const {
    // createIndex stores the entry's id as the index's internal id; an invalid index stands for
    // the root, kNoEntry.
    return index.isValid() ? static_cast<EntryId>(index.internalId()) : kNoEntry;
}

QModelIndex QueueModel::IndexOf(EntryId id, int column) const {
    if (!attached_ || id == kNoEntry) {
        return {};
    }
    const int row = queue_.Row(id);
    // A negative row means the entry is no longer in the queue, so no index is made for it.
    return row < 0 ? QModelIndex() : createIndex(row, column, static_cast<quintptr>(id));
}

int QueueModel::rowCount(const QModelIndex& parent) const {
    // Only column 0 has children, which is what Qt's tree views expect.
    if (!attached_ || (parent.isValid() && parent.column() != 0)) {
        return 0;
    }
    return static_cast<int>(queue_.Children(EntryOf(parent)).size());
}

int QueueModel::columnCount(const QModelIndex&) const {
    return kColumnCount;
}

QModelIndex QueueModel::index(int row, int column, const QModelIndex& parent) const {
    if (!attached_ || row < 0 || column < 0 || column >= kColumnCount ||
        (parent.isValid() && parent.column() != 0)) {
        return {};
    }
    const auto& children = queue_.Children(EntryOf(parent));
    if (static_cast<std::size_t>(row) >= children.size()) {
        return {};
    }
    return createIndex(row, column, static_cast<quintptr>(children[static_cast<std::size_t>(row)]));
}

QModelIndex QueueModel::parent(const QModelIndex& child) const {
    if (!attached_ || !child.isValid()) {
        return {};
    }
    const QueueEntry* e = queue_.Find(EntryOf(child));
    if (e == nullptr || e->parent == kNoEntry) {
        return {};
    }
    return IndexOf(e->parent);
}

QPixmap QueueModel::NameImage(int state, int normal) const {
    // normal is -1 when there is no normal image, so normal + 1 starts at 0. Example: state 2 with
    // normal 5 gives the key 2*64 + 6 = 134.
    const int key = state * 64 + (normal + 1);
    auto found = nameImages_.constFind(key);
    if (found != nameImages_.constEnd()) {
        return *found;
    }
    // Qt's items have one image; the state image and the normal image stand side by side in it.
    QPixmap both(2 * kImageSize + kImageGap, kImageSize);
    both.fill(Qt::transparent);
    {
        QPainter painter(&both);
        FrameIcon(state).paint(&painter, 0, 0, kImageSize, kImageSize);
        // With no normal image (-1), the right half of the pixmap stays transparent.
        if (normal >= 0) {
            FrameIcon(normal).paint(&painter, kImageSize + kImageGap, 0, kImageSize, kImageSize);
        }
    }
    // Each pair is cached because data asks for this image on every repaint.
    nameImages_.insert(key, both);
    return both;
}

QVariant QueueModel::data(const QModelIndex& index, int role) const {
    if (!attached_ || !index.isValid()) {
        return {};
    }
    const EntryId id = EntryOf(index);
    const QueueEntry* e = queue_.Find(id);
    if (e == nullptr) {
        return {};
    }
    const queue_images::EntryImages images = queue_images::ImagesOf(*e);
    const int column = index.column();
    if (role == kEntryIdRole) {
        return QVariant::fromValue<quint64>(id);
    }
    if (role == Qt::AccessibleDescriptionRole) {
        // The state image in words, on every cell of the row: a screen reader reads it wherever
        // the focus stands. A request tells of its file that waits to be tried again.
        QString text = Text(EntryStateText(e->state, queue_.Percentage(id), e->reason));
        // Only a running request adds its retry text; a request that has stopped says nothing of
        // the retry.
        const std::string retrying = e->isRequest ? RetryingOf(id) : std::string();
        if (!retrying.empty() && e->state == EntryState::kRunning) {
            text += ", " + Text(retrying);
        }
        return text;
    }
    if (role == Qt::ToolTipRole) {
        // A failed or stopped entry says why; a request tells its rate.
        if (!e->reason.empty()) {
            return Text(e->reason);
        }
        if (e->isRequest && column == kRateColumn) {
            return RequestText(id);
        }
        return {};
    }
    switch (column) {
        case static_cast<int>(QueueColumn::kName):
            if (role == Qt::DisplayRole) {
                return Text(e->name);
            }
            if (role == Qt::DecorationRole) {
                return NameImage(images.state, images.normal);
            }
            if (role == kStateImageRole) {
                return images.state;
            }
            if (role == kNormalImageRole) {
                return images.normal;
            }
            break;
        case static_cast<int>(QueueColumn::kSize):
            if (role == Qt::DisplayRole) {
                return Text(SizeText(e->size));
            }
            break;
        case static_cast<int>(QueueColumn::kProgress): {
            const int percent = queue_.Percentage(id);
            if (role == Qt::DisplayRole) {
                return QString::number(percent) + "%";
            }
            if (role == kPercentRole) {
                return percent;
            }
            if (role == kBarPercentRole) {
                // The displayed percentage can differ from this bar value, which is 0 for a file
                // of size 0.
                return e->size == 0 ? 0 : percent;  // an empty file shows an empty bar
            }
            break;
        }
        case static_cast<int>(QueueColumn::kLocalPath):
            if (role == Qt::DisplayRole) {
                return Text(e->localPath);
            }
            break;
        case static_cast<int>(QueueColumn::kDirection):
            if (role == Qt::DecorationRole) {
                return FrameIcon(images.direction);
            }
            if (role == Qt::AccessibleTextRole) {
                return e->isUpload ? QStringLiteral("Upload") : QStringLiteral("Download");
            }
            if (role == kDirectionImageRole) {
                return images.direction;
            }
            break;
        case kRateColumn:
            // A request's rate cell joins its state, file counts, rate, time left and retry text
            // through RequestColumnText.
            if (role == Qt::DisplayRole && e->isRequest) {
                return RequestText(id);
            }
            // A file waiting for its next attempt says which one, where its request's rate shows.
            if (role == Qt::DisplayRole && e->state == EntryState::kRetrying) {
                return Text(e->reason);
            }
            break;
        default:
            break;
    }
    return {};
}

QVariant QueueModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) {
        return {};
    }
    static const char* const captions[kColumnCount] = {"",           "Size", "Progress",
                                                       "Local Path", "<->",  "Rate"};
    // What a screen reader says for the captions that are pictures or nothing.
    static const char* const spoken[kColumnCount] = {"Name",       "Size",      "Progress",
                                                     "Local Path", "Direction", "Rate"};
    if (role == Qt::DisplayRole) {
        return QString(captions[section]);
    }
    if (role == Qt::AccessibleTextRole) {
        return QString(spoken[section]);
    }
    return {};
}

QString QueueModel::RequestText(EntryId id) const {
    const QueueEntry* e = queue_.Find(id);
    if (e == nullptr) {
        return {};
    }
    // RateOf and TimeLeftOf give empty text when there is nothing to tell, and RequestColumnText
    // gets that empty text.
    RequestColumn column;
    column.state = e->state;
    column.filesDone = e->filesDone;
    column.filesSkipped = e->filesSkipped;
    column.rate = RateOf(id).toStdString();
    column.timeLeft = TimeLeftOf(id).toStdString();
    column.retrying = RetryingOf(id);
    return Text(RequestColumnText(column));
}

std::string QueueModel::RetryingOf(EntryId request) const {
    auto found = retrying_.find(request);
    if (found == retrying_.end()) {
        return {};
    }
    const QueueEntry* file = queue_.Find(found->second);
    // The remembered file is only told about while it still waits for a retry; once it leaves
    // kRetrying, its reason no longer speaks of a retry.
    return file != nullptr && file->state == EntryState::kRetrying ? file->reason : std::string();
}

void QueueModel::FollowRetrying(EntryId file, const QueueEntry& e) {
    const EntryId request = queue_.RequestOf(file);
    auto found = retrying_.find(request);
    // A request remembers only its latest retrying file. It forgets that file only when the same
    // file leaves kRetrying, so an earlier file leaving does not clear a later one.
    if (e.state == EntryState::kRetrying) {
        retrying_[request] = file;
    } else if (found != retrying_.end() && found->second == file) {
        retrying_.erase(found);
    } else {
        return;
    }
    // In either case the request's rate cell changes, so that cell is marked for the next Flush.
    Mark(request, kRateColumn, kRateColumn);
}

QString QueueModel::RateOf(EntryId id) const {
    // Rates are kept per request; RequestOf finds the request whose rate stands for id.
    auto found = rates_.find(queue_.RequestOf(id));
    if (!attached_ || found == rates_.end()) {
        return {};
    }
    const TransferRate& rate = found->second;
    // A running rate with no speed yet shows nothing rather than 0; a finished rate shows what it
    // came to.
    if (!rate.Finished() && rate.BytesPerSecond() <= 0) {
        return {};
    }
    const QueueEntry* e = queue_.Find(found->first);
    if (e != nullptr && e->state == EntryState::kSkipped) {
        return {};  // nothing moved: there is no rate to tell
    }
    return Text(RateText(rate.BytesPerSecond()));
}

QString QueueModel::TimeLeftOf(EntryId id) const {
    const EntryId request = queue_.RequestOf(id);
    auto found = rates_.find(request);
    const QueueEntry* e = queue_.Find(request);
    if (!attached_ || found == rates_.end() || e == nullptr) {
        return {};
    }
    // SecondsLeft is given the request's full amount to move, skipped bytes left out; when it
    // gives no value, the cell stays empty.
    const std::optional<double> left = found->second.SecondsLeft(ToMove(*e));
    return left ? Text(TimeLeftText(*left)) : QString();
}

std::optional<QueueTotal> QueueModel::RunningTotal() const {
    if (!attached_) {
        return std::nullopt;
    }
    std::vector<RunningRequest> running;
    for (const auto& [id, rate] : rates_) {
        const QueueEntry* e = queue_.Find(id);
        // Only running requests whose rate is not finished count. Example: size 1000, 200 skipped
        // and progress 500 give 800 - 300 = 500 bytes left.
        if (e != nullptr && !rate.Finished() && e->state == EntryState::kRunning) {
            running.push_back({rate.BytesPerSecond(), ToMove(*e) - Moved(*e)});
        }
    }
    if (running.empty()) {
        return std::nullopt;
    }
    return TotalOf(running);
}

QString QueueModel::TotalRate() const {
    const std::optional<QueueTotal> total = RunningTotal();
    return total && total->bytesPerSecond > 0 ? Text(RateText(total->bytesPerSecond)) : QString();
}

QString QueueModel::TotalTimeLeft() const {
    const std::optional<QueueTotal> total = RunningTotal();
    return total && total->secondsLeft ? Text(TimeLeftText(*total->secondsLeft)) : QString();
}

void QueueModel::BeginInsertRows(EntryId parent, int first, int count) {
    // Qt takes the last row, not a count: first 3 with count 2 inserts rows 3 and 4.
    beginInsertRows(IndexOf(parent), first, first + count - 1);
}

void QueueModel::EndInsertRows(EntryId parent, int, int) {
    endInsertRows();
    // Only rows added at the top level raise requestAdded.
    if (parent == kNoEntry) {
        emit requestAdded();
    }
}

void QueueModel::BeginRemoveRows(EntryId parent, int first, int count) {
    beginRemoveRows(IndexOf(parent), first, first + count - 1);
}

void QueueModel::EndRemoveRows(EntryId, int, int) {
    endRemoveRows();
    // What went with the rows is not told any more.
    for (auto it = pending_.begin(); it != pending_.end();) {
        it = queue_.Find(it->first) == nullptr ? pending_.erase(it) : std::next(it);
    }
    for (auto it = rates_.begin(); it != rates_.end();) {
        it = queue_.Find(it->first) == nullptr ? rates_.erase(it) : std::next(it);
    }
    for (auto it = retrying_.begin(); it != retrying_.end();) {
        it = queue_.Find(it->first) == nullptr ? retrying_.erase(it) : std::next(it);
    }
}

void QueueModel::Mark(EntryId id, int first, int last) {
    // Marks on one entry widen to a single range: marking column 1, then column 5, sends columns 1
    // to 5 in one dataChanged.
    Pending& p = pending_[id];
    p.first = std::min(p.first, first);
    p.last = std::max(p.last, last);
}

void QueueModel::SampleRate(EntryId request) {
    const QueueEntry* e = queue_.Find(request);
    if (e == nullptr) {
        return;
    }
    // A running request samples its bytes moved now. An ended request closes its rate with the
    // last count, and one that never ran gets no rate at all.
    if (e->state == EntryState::kRunning) {
        rates_[request].Sample(Now(), Moved(*e));
    } else if (Ended(e->state)) {
        auto found = rates_.find(request);
        if (found != rates_.end()) {
            found->second.Finish(Now(), Moved(*e));
        }
    }
    Mark(request, kRateColumn, kRateColumn);
}

void QueueModel::DataChanged(EntryId entry, QueueColumns columns) {
    if (columns.Empty()) {
        return;
    }
    const QueueEntry* e = queue_.Find(entry);
    if (e == nullptr) {
        return;
    }
    Mark(entry, static_cast<int>(columns.First()), static_cast<int>(columns.Last()));
    // A request's state change arrives as its name column, whose image shows the state, so both
    // that and progress take a rate sample.
    if (e->isRequest && (columns.Has(QueueColumn::kProgress) || columns.Has(QueueColumn::kName))) {
        SampleRate(entry);
    }
    // Only files, not requests or folders, are followed as waiting for a retry.
    if (!e->isRequest && !e->isFolder && columns.Has(QueueColumn::kName)) {
        FollowRetrying(entry, *e);
    }
    if (columns.Has(QueueColumn::kName) && e->isRequest) {
        // A request's new state shows at once: a finished request is not left looking busy.
        // Files and folders change state twice each, and a request of 10 000 files would repaint
        // the view 20 000 times; theirs wait for the next repaint.
        Flush();
    } else if (!repaint_.isActive()) {
        repaint_.start();
    }
}

void QueueModel::Flush() {
    repaint_.stop();
    // pending_ is swapped out first, so marks made while these signals are handled wait for the
    // next Flush.
    std::map<EntryId, Pending> changed;
    changed.swap(pending_);
    for (const auto& [id, p] : changed) {
        const QModelIndex left = IndexOf(id, p.first);
        // An entry whose row has gone since it was marked gives an invalid index and is skipped.
        if (left.isValid()) {
            emit dataChanged(left, IndexOf(id, p.last));
        }
    }
    // Running requests' time left moves on even between progress reports.
    for (const auto& [id, rate] : rates_) {
        if (!rate.Finished()) {
            const QModelIndex cell = IndexOf(id, kRateColumn);
            if (cell.isValid()) {
                emit dataChanged(cell, cell);
            }
        }
    }
    emit flushed();
}

// The log calls go on as signals unchanged, with their counts cast to Qt's qsizetype.
void QueueModel::LogAppended(LogId log, std::size_t line) {
    emit logAppended(log, static_cast<qsizetype>(line));
}

void QueueModel::BeginDropLogLines(LogId log, std::size_t count) {
    emit logLinesDropping(log, static_cast<qsizetype>(count));
}

void QueueModel::EndDropLogLines(LogId log, std::size_t count) {
    emit logLinesDropped(log, static_cast<qsizetype>(count));
}

void QueueModel::BeginRemoveLog(LogId log) {
    emit logRemoving(log);
}

void QueueModel::EndRemoveLog(LogId log) {
    emit logRemoved(log);
}

void QueueModel::RequestFinished(const RequestOutcome& finished) {
    const QueueEntry* e = queue_.Find(finished.request);
    auto found = rates_.find(finished.request);
    // The rate is closed with the final byte count. The whole row, up to the rate column, is
    // marked and flushed, so the last state and rate show at once.
    if (e != nullptr && found != rates_.end()) {
        found->second.Finish(Now(), Moved(*e));
    }
    Mark(finished.request, 0, kRateColumn);
    Flush();
}

}  // namespace kovra::desktop
