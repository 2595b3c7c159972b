#include "queue/QueueView.h"

#include <QHeaderView>
#include <QMenu>

#include "queue/ProgressDelegate.h"
#include "queue/QueueModel.h"

namespace kovra::desktop {

QueueView::QueueView(QueueModel* model, QWidget* parent) : QTreeView(parent), model_(model) {
    setObjectName("TreeView1");
    setAccessibleName("Transfer Queue");
    model_->setParent(this);
    setModel(model_);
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
    const int widths[] = {150, 100, 100, 250};
    for (int column = 0; column < 4; ++column) {
        setColumnWidth(column, widths[column]);
    }
    setColumnWidth(QueueModel::kRateColumn, 160);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    StopTransfer1 = PopupMenu1->addAction("Stop Transfer", this, &QueueView::StopTransfer1Click);
    StopTransfer1->setObjectName("StopTransfer1");
    StopAll1 = PopupMenu1->addAction("Stop All", this, &QueueView::StopAll1Click);
    StopAll1->setObjectName("StopAll1");
    PopupMenu1->addSeparator();
    Clear1 = PopupMenu1->addAction("Clear", this, &QueueView::Clear1Click);
    Clear1->setObjectName("Clear1");
    ClearAll1 = PopupMenu1->addAction("Clear All", this, &QueueView::ClearAll1Click);
    ClearAll1->setObjectName("ClearAll1");
    connect(PopupMenu1, &QMenu::aboutToShow, this, &QueueView::PopupMenu1Popup);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(viewport()->mapToGlobal(at)); });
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
        if (visualRect(row).top() < visualRect(first).top()) {
            first = row;
        }
    }
    return model_->EntryOf(first);
}

void QueueView::PopupMenu1Popup() {
    const TransferQueue::MenuState state = model_->Queue().MenuFor(SelectedEntry());
    StopTransfer1->setEnabled(state.stopTransfer);
    StopAll1->setEnabled(state.stopAll);
    Clear1->setEnabled(state.clear);
    ClearAll1->setEnabled(state.clearAll);
}

void QueueView::StopTransfer1Click() {
    if (std::optional<EntryId> selected = SelectedEntry()) {
        model_->Queue().StopTransfer(*selected);
    }
}

void QueueView::StopAll1Click() {
    model_->Queue().StopAll();
}

void QueueView::Clear1Click() {
    if (std::optional<EntryId> selected = SelectedEntry()) {
        model_->Flush();
        model_->Queue().Clear(*selected);
    }
}

void QueueView::ClearAll1Click() {
    model_->Flush();
    model_->Queue().ClearAll();
}

}  // namespace kovra::desktop
