/*
 * A tree view of the transfer queue over QueueModel: it takes the model as its child, sets column
 * widths and the progress column's delegate, and builds a right-click menu. Just before the menu
 * opens, EnableMenuEntries asks the queue which stop and clear entries apply to the first selected
 * row, and shows Resume and Discard only when the selection holds interrupted requests. Stop and
 * Clear act on that first row through the model's queue. Resume and Discard act on nothing here:
 * they emit signals carrying every selected interrupted request, ordered top to bottom.
 */
#include "queue/QueueView.h"

#include <QHeaderView>
#include <QMenu>
#include <algorithm>

#include "PendingTransfers.h"
#include "queue/ProgressDelegate.h"
#include "queue/QueueModel.h"

namespace kovra::desktop {

QueueView::QueueView(QueueModel* model, QWidget* parent) : QTreeView(parent), model_(model) {
    setObjectName("TreeView1");
    setAccessibleName("Transfer Queue");
    // Parenting the model to the view means the model is deleted with the view.
    model_->setParent(this);
    setModel(model_);
    // Only the progress column gets the delegate; the other columns use the view's default
    // drawing.
    setItemDelegateForColumn(static_cast<int>(QueueColumn::kProgress), new ProgressDelegate(this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    QHeaderView* head = header();
    head->setSectionsMovable(true);
    head->setSectionResizeMode(QHeaderView::Interactive);
    head->setSortIndicatorShown(true);
    head->setStretchLastSection(false);
    // Pixel widths for columns 0 to 3; the rate column comes after the engine's columns, so its
    // width is set through its constant.
    const int widths[] = {150, 100, 100, 250};
    for (int column = 0; column < 4; ++column) {
        setColumnWidth(column, widths[column]);
    }
    setColumnWidth(QueueModel::kRateColumn, 160);

    popupMenu_ = new QMenu(this);
    popupMenu_->setObjectName("PopupMenu1");
    stopTransferAction_ = popupMenu_->addAction("Stop Transfer", this, &QueueView::StopTransfer);
    stopTransferAction_->setObjectName("StopTransfer1");
    stopAllAction_ = popupMenu_->addAction("Stop All", this, &QueueView::StopAll);
    stopAllAction_->setObjectName("StopAll1");
    popupMenu_->addSeparator();
    clearAction_ = popupMenu_->addAction("Clear", this, &QueueView::ClearSelected);
    clearAction_->setObjectName("Clear1");
    clearAllAction_ = popupMenu_->addAction("Clear All", this, &QueueView::ClearAll);
    clearAllAction_->setObjectName("ClearAll1");
    resumeSeparator_ = popupMenu_->addSeparator();
    resumeAction_ = popupMenu_->addAction("Resume", this,
                                          [this] { emit resumeRequested(SelectedInterrupted()); });
    resumeAction_->setObjectName("Resume1");
    discardAction_ = popupMenu_->addAction(
        "Discard", this, [this] { emit discardRequested(SelectedInterrupted()); });
    discardAction_->setObjectName("Discard1");
    connect(popupMenu_, &QMenu::aboutToShow, this, &QueueView::EnableMenuEntries);
    // With CustomContextMenu the view emits customContextMenuRequested with a viewport position,
    // which is mapped to screen coordinates for popup.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { popupMenu_->popup(viewport()->mapToGlobal(at)); });
}

std::optional<EntryId> QueueView::SelectedEntry() const {
    if (selectionModel() == nullptr) {
        return std::nullopt;
    }
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        return std::nullopt;
    }
    // The first in the view's order, whatever order the rows were picked in.
    QModelIndex first = rows.first();
    for (const QModelIndex& row : rows) {
        // selectedRows lists rows in the order they were picked, so the topmost on screen is found
        // by comparing visual tops.
        if (visualRect(row).top() < visualRect(first).top()) {
            first = row;
        }
    }
    return model_->EntryOf(first);
}

std::vector<EntryId> QueueView::SelectedInterrupted() const {
    std::vector<EntryId> found;
    if (selectionModel() == nullptr) {
        return found;
    }
    QModelIndexList rows = selectionModel()->selectedRows();
    // Sorting by on-screen top puts the signalled requests in the view's order, not the order of
    // selection.
    std::sort(rows.begin(), rows.end(), [this](const QModelIndex& a, const QModelIndex& b) {
        return visualRect(a).top() < visualRect(b).top();
    });
    for (const QModelIndex& row : rows) {
        const EntryId id = model_->EntryOf(row);
        // Rows that Interrupted rejects are skipped, so a mixed selection yields only its
        // interrupted requests.
        if (Interrupted(model_->Queue(), id)) {
            found.push_back(id);
        }
    }
    return found;
}

void QueueView::EnableMenuEntries() {
    // With nothing selected, SelectedEntry gives nullopt, and the queue decides the menu state
    // from that alone.
    const TransferQueue::MenuState state = model_->Queue().MenuFor(SelectedEntry());
    stopTransferAction_->setEnabled(state.stopTransfer);
    stopAllAction_->setEnabled(state.stopAll);
    clearAction_->setEnabled(state.clear);
    clearAllAction_->setEnabled(state.clearAll);
    const bool interrupted = !SelectedInterrupted().empty();
    // The separator is hidden along with the two actions, so no stray separator is left at the end
    // of the menu.
    for (QAction* action : {resumeSeparator_, resumeAction_, discardAction_}) {
        action->setVisible(interrupted);
        action->setEnabled(interrupted);
    }
}

void QueueView::StopTransfer() {
    if (std::optional<EntryId> selected = SelectedEntry()) {
        model_->Queue().StopTransfer(*selected);
    }
}

void QueueView::StopAll() {
    model_->Queue().StopAll();
}

void QueueView::ClearSelected() {
    if (std::optional<EntryId> selected = SelectedEntry()) {
        // Pending cell changes are told to the view first, while the entries they name are still
        // in the queue.
        model_->Flush();
        model_->Queue().Clear(*selected);
    }
}

void QueueView::ClearAll() {
    model_->Flush();
    model_->Queue().ClearAll();
}

}  // namespace kovra::desktop
