#include "connection/RemoteListView.h"

#include <QAccessible>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

#include "DroppedUris.h"
#include "shared/DragFormats.h"

namespace kovra::desktop {
namespace {

bool FromLocalList(const QMimeData* data) {
    return data != nullptr && data->hasFormat(kLocalRowsFormat);
}

// Files from a file manager or another program: every URI a local file, each path the exact bytes
// the URI encodes (a name need not be UTF-8). Rows of a remote list are refused even if they came
// with URLs.
std::vector<std::string> LocalFiles(const QMimeData* data) {
    if (data == nullptr || data->hasFormat(kRemoteRowsFormat) || !data->hasUrls()) {
        return {};
    }
    return LocalPathsOfUriList(data->data(QStringLiteral("text/uri-list")).toStdString())
        .value_or(std::vector<std::string>{});
}

bool Taken(const QMimeData* data) {
    return FromLocalList(data) || !LocalFiles(data).empty();
}

}  // namespace

RemoteListView::RemoteListView(QWidget* parent)
    : QTreeView(parent), readerListening([] { return QAccessible::isActive(); }) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    setSortingEnabled(false);
}

// Rows of this or another connection window carry the remote format and are refused.
void RemoteListView::dragEnterEvent(QDragEnterEvent* event) {
    if (Taken(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void RemoteListView::dragMoveEvent(QDragMoveEvent* event) {
    if (Taken(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void RemoteListView::dropEvent(QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    if (FromLocalList(data)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        emit localRowsDropped();
        return;
    }
    const std::vector<std::string> paths = LocalFiles(data);
    if (paths.empty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    emit localFilesDropped(paths);
}

void RemoteListView::keyPressEvent(QKeyEvent* event) {
    if (state() != QAbstractItemView::EditingState) {
        switch (event->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                emit openRequested();
                return;
            case Qt::Key_Backspace:
                emit upRequested();
                return;
            case Qt::Key_F5:
                emit refreshRequested();
                return;
            case Qt::Key_F2:
                emit renameRequested();
                return;
            default:
                break;
        }
    }
    QTreeView::keyPressEvent(event);
}

// Assistive technology is told of new rows as a listing brings them and asks for their cells at
// once; the tree lays its rows out only later and would answer that they do not exist, a warning
// per cell. While a reader listens, the rows are laid out first; otherwise once, when shown. (A
// flat list: the tree's own handling of new rows is only that later layout.)
void RemoteListView::rowsInserted(const QModelIndex& parent, int start, int end) {
    if (parent.isValid() || !readerListening || !readerListening()) {
        QTreeView::rowsInserted(parent, start, end);
        return;
    }
    doItemsLayout();
    QAbstractItemView::rowsInserted(parent, start, end);
}

}  // namespace kovra::desktop
